/*
 * Builds the About settings page from two preference groups, added in order. The first is the
 * links group: the URL scheme row and an expander with one row per library the build lists. The
 * second is the privacy group: a markdown note and the version label. The scheme row is a member,
 * so it lives as long as the page and `schemeRow()` can hand it out. Every other row is a local
 * whose widget is given to its group.
 */
#include "quorix_app/view/settings/about_page.h"

#include <gtkmm/image.h>

#include "build_settings.h"
#include "quorix_app/core/res/shipped_files.h"
#include "quorix_app/l10n/l10n.h"
#include "quorix_app/res/built_from.h"
#include "quorix_app/view/settings/licence_dialog.h"
#include "tessel/async/spawn.h"
#include "tessel/view/open_externally.h"
#include "tessel/view/simple_markdown.h"

namespace quorix::view {

using l10n::l10n;

// `scheme_` gets its text here because `linksGroup()`, called just below, adds its icon, handler
// and widget.
AboutPage::AboutPage() : scheme_(l10n.urlSchemeUsage()) {
  addGroup(linksGroup());
  addGroup(privacyGroup());
}

Gtk::Widget& AboutPage::linksGroup() {
  tessel::view::PrefGroup group;
  auto* outside = Gtk::make_managed<Gtk::Image>();
  outside->set_from_icon_name("web-browser-symbolic", Gtk::ICON_SIZE_BUTTON);
  scheme_.addSuffix(*outside);
  scheme_.onActivated([this] {
    // Opens the scheme document shipped with the app, using the row widget to find where to open
    // it from.
    tessel::view::openLink(scheme_.widget(), res::shippedFileUri("docs/url_scheme.md"));
  });
  group.add(scheme_.widget());

  // The libraries come from the build's own list of what it installs.
  tessel::view::ExpanderRow licences(l10n.licenseMenuItem());
  // One row per entry of `res::builtFrom`, in list order; an empty list leaves the expander with
  // no rows.
  for (const res::BuiltFrom& library : res::builtFrom) {
    tessel::view::ActionRow row(library.name, library.licences);
    row.wrapSubtitle();
    row.addValue(library.version);
    auto* opens = Gtk::make_managed<Gtk::Image>();
    opens->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
    row.addSuffix(*opens);
    // The subtitle names the licences; the row opens their whole text.
    row.onActivated([this, name = std::string(library.name)] {
      // The toplevel is null-cast when the page sits in no window. The licence dialog runs as a
      // spawned task, so the click handler returns at once.
      tessel::spawn(showLicence(dynamic_cast<Gtk::Window*>(get_toplevel()), name));
    });
    licences.add(row.widget());
  }
  group.add(licences.widget());
  return group.widget();
}

Gtk::Widget& AboutPage::privacyGroup() {
  tessel::view::PrefGroup group;
  auto* privacy = Gtk::make_managed<tessel::view::SimpleMarkdown>("### 📇 " + l10n.privacy() + "\n" +
                                                                  l10n.privacyTip());
  privacy->set_xalign(0);
  privacy->set_margin_top(6);
  group.add(*privacy);

  auto* version =
      Gtk::make_managed<Gtk::Label>("Quorix v" + std::to_string(build_settings::buildNumber));
  version->get_style_context()->add_class("dim-label");
  version->set_margin_top(24);
  version->set_halign(Gtk::ALIGN_CENTER);
  group.add(*version);
  return group.widget();
}

}  // namespace quorix::view
