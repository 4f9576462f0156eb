/*
 * Builds the chat list's cards. Each card is a Gtk::Box holding one flat button with a title and a
 * subtitle label, followed by any icon buttons that addAction appends. Styling comes from one CSS
 * provider installed for the default screen when the first card is built, and the current chat is
 * marked by toggling a style class that this CSS colours.
 */
#include "quorix_app/view/home/chat_card.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>

#include "quorix_app/l10n/l10n.h"
#include "tessel/view/icon_button.h"

namespace quorix::view {
namespace {

void installStyle() {
  // The static initialiser runs once per process, so later cards reuse the provider already
  // installed.
  static const bool installed = [] {
    auto css = Gtk::CssProvider::create();
    css->load_from_data(
        ".chat-card { border-radius: 13px; background-color: alpha(@theme_fg_color, 0.05); }"
        ".chat-card.current { background-color: alpha(@theme_selected_bg_color, 0.18); }"
        ".chat-card > button.chat-card-open { border-radius: 13px; padding: 0 6px 0 13px; }"
        ".chat-card .chat-card-title { font-size: 15px; }"
        ".chat-card .chat-card-subtitle { font-size: 13px; }"
        ".chat-card button.chat-card-action { padding: 7px; min-width: 0; min-height: 0; }");
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    return true;
  }();
  (void)installed;
}

}  // namespace

std::string chatTitle(const chat::ChatHistory& chat) {
  // Falls back to the localised untitled text when the chat has no name.
  return chat.name.value_or(l10n::l10n.untitled());
}

std::string chatSubtitle(const chat::ChatHistory& chat,
                         const std::function<std::string(int64_t lastMicros)>& when) {
  std::string text = l10n::l10n.messageCount(static_cast<int64_t>(chat.items.size()));
  // The dot and time are appended only when the chat has a last creation time; for example, a chat
  // with five messages gives the count text, then a dot, then when() of the newest message's
  // micros.
  if (const auto last = chat.items.lastCreatedAt()) text += " · " + when(last->micros);
  return text;
}

ChatCard::ChatCard() {
  installStyle();
  get_style_context()->add_class("chat-card");
  // Cards stand apart within their fixed-height rows.
  set_margin_top(4);
  set_margin_bottom(4);

  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 3);
  texts->set_valign(Gtk::ALIGN_CENTER);
  // Both labels stay on a single line and ellipsize at the end, so long titles never widen the
  // card.
  for (Gtk::Label* label : {&title_, &subtitle_}) {
    label->set_xalign(0);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    label->set_single_line_mode(true);
    texts->pack_start(*label, Gtk::PACK_SHRINK);
  }
  title_.get_style_context()->add_class("chat-card-title");
  subtitle_.get_style_context()->add_class("chat-card-subtitle");
  subtitle_.get_style_context()->add_class("dim-label");
  open_.add(*texts);
  open_.set_relief(Gtk::RELIEF_NONE);
  open_.get_style_context()->add_class("chat-card-open");
  pack_start(open_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

void ChatCard::setTexts(const std::string& title, const std::string& subtitle) {
  title_.set_text(title);
  subtitle_.set_text(subtitle);
}

void ChatCard::setCurrent(bool current) {
  auto style = get_style_context();
  // The current class picks up the selected-background rule in the CSS above.
  current ? style->add_class("current") : style->remove_class("current");
}

void ChatCard::addAction(Gtk::Button& action, const char* iconName, const std::string& name) {
  // Card actions use 19-pixel icons.
  iconButton(action, iconName, 19, name);
  action.set_relief(Gtk::RELIEF_NONE);
  action.set_valign(Gtk::ALIGN_CENTER);
  action.get_style_context()->add_class("chat-card-action");
  action.get_style_context()->add_class("circular");
  pack_start(action, Gtk::PACK_SHRINK);
  // The last action keeps the card's inner edge.
  for (Gtk::Widget* child : get_children()) child->set_margin_end(0);
  action.set_margin_end(7);
  action.show();
}

Gtk::Button& iconButton(Gtk::Button& button, const char* iconName, int pixels,
                        const std::string& name) {
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  icon->set_pixel_size(pixels);
  button.set_image(*icon);
  tessel::view::nameIconControl(button, name);
  return button;
}

}  // namespace quorix::view
