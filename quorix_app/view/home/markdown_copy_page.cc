/*
 * Builds a page that converts one chat message to Markdown on a worker and shows the result in a
 * read-only text view. A stack switches between a spinner, the text and, on failure, an error
 * view. The conversion runs in a task slot started at the end of the constructor. A shared CSS
 * provider, installed once, colours the text, and a binding on the dark node toggles the page's
 * dark class that the CSS keys on.
 */
#include "quorix_app/view/home/markdown_copy_page.h"

#include <gtkmm/cssprovider.h>

#include "quorix_app/core/chat/chat_markdown.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/async/worker.h"
#include "tessel/error/error.h"
#include "tessel/log/logger.h"
#include "tessel/node/r_nodes.h"
#include "tessel/view/error_view.h"
#include "tessel/view/node_binding.h"

namespace quorix::view {
namespace {

constexpr int spinnerSize = 20;

// The text is pure black on light and pure white on dark, at 14 px, whatever the theme's
// own text colour.
void installStyle() {
  // A function-local static, so the provider is created and added to the default screen only once
  // per process, however many pages are built.
  static const Glib::RefPtr<Gtk::CssProvider> style = [] {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(
        ".markdown-copy text { color: #000000; font-size: 14px; }"
        ".markdown-copy.dark text { color: #ffffff; }");
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), provider,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    return provider;
  }();
}

}  // namespace

MarkdownCopyPage::MarkdownCopyPage(chat::ChatHistoryItem item, std::function<void()> onBack)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      // The page shows under the home page's bar, which carries the window's buttons.
      bar_(l10n::l10n.raw(), std::move(onBack), tessel::view::CustomAppBar::Place::insidePage) {
  installStyle();
  get_style_context()->add_class("markdown-copy");
  spinner_.set_size_request(spinnerSize, spinnerSize);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  spinner_.start();
  // Read-only, yet with a cursor: the keyboard selects as well as the mouse.
  text_.set_editable(false);
  text_.set_cursor_visible(true);
  text_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  text_.set_left_margin(17);
  text_.set_right_margin(17);
  text_.set_top_margin(13);
  text_.set_bottom_margin(13);
  scroller_.add(text_);
  body_.add(spinner_);
  body_.add(scroller_);
  body_.set_vexpand(true);
  pack_start(bar_.widget(), Gtk::PACK_SHRINK);
  pack_start(body_);
  show_all();
  // Set after show_all, so the spinner is visible and can be made the shown child. It stays shown
  // until the conversion ends.
  body_.set_visible_child(spinner_);
  tessel::view::bindNode(*this, tessel::RNodes::dark(), [this] { applyColours(); });
  applyColours();
  // Started last, once every widget the result goes to is in place.
  conversion_.start(convert(std::move(item)));
}

tessel::Task<void> MarkdownCopyPage::convert(chat::ChatHistoryItem item) {
  std::exception_ptr failure;
  // A throw from toMarkdown on the worker, or from showText, is caught here and reported through
  // showError after the catch block ends.
  try {
    const std::string markdown =
        co_await tessel::onWorker([item = std::move(item)] { return chat::toMarkdown(item); });
    showText(markdown);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) showError(failure);
}

void MarkdownCopyPage::showText(const std::string& markdown) {
  text_.get_buffer()->set_text(markdown);
  // The cursor starts at the beginning, so the view opens at the top of the text.
  text_.get_buffer()->place_cursor(text_.get_buffer()->begin());
  body_.set_visible_child(scroller_);
  text_.grab_focus();
}

void MarkdownCopyPage::showError(const std::exception_ptr& error) {
  tessel::Loggers::app().warning("Copy as Markdown", error);
  auto* view = Gtk::make_managed<tessel::view::ErrorView>(tessel::errorMessageOf(error));
  view->show_all();
  // Each call adds a new error view to the stack and shows it, which also makes loading() false.
  body_.add(*view);
  body_.set_visible_child(*view);
}

void MarkdownCopyPage::applyColours() {
  if (tessel::RNodes::dark().value()) {
    get_style_context()->add_class("dark");
  } else {
    get_style_context()->remove_class("dark");
  }
}

std::string MarkdownCopyPage::text() const { return text_.get_buffer()->get_text(); }

}  // namespace quorix::view
