/*
 * Shows a bundled licence text in a dialog. showLicence reads the file on a worker and reports any
 * failure through the error dialog. Otherwise scrollingText puts the text into a read-only,
 * monospace, wrapping view, and the library name serves as the dialog title and as the view's
 * accessible name.
 */
#include "quorix_app/view/settings/licence_dialog.h"

#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include "quorix_app/core/res/shipped_files.h"
#include "tessel/async/worker.h"
#include "tessel/utils/file_bytes.h"
#include "tessel/view/error_view.h"
#include "tessel/view/round_dialog.h"

namespace quorix::view {
namespace {

constexpr int textWidth = 560;
constexpr int textHeight = 420;

// A read-only view of `text` that scrolls both ways, as licence files keep their own lines.
Gtk::Widget& scrollingText(const std::string& library, const std::string& text) {
  auto* view = Gtk::make_managed<Gtk::TextView>();
  // A licence file in another encoding still shows, its odd bytes replaced.
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  view->get_buffer()->set_text(valid);
  g_free(valid);
  view->set_editable(false);
  view->set_cursor_visible(false);
  view->set_monospace(true);
  view->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  view->get_accessible()->set_name(library);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_size_request(textWidth, textHeight);
  // Lines wrap at word or character breaks, so only vertical scrolling is offered.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(*view);
  scroller->show_all();
  return *scroller;
}

}  // namespace

tessel::Task<void> showLicence(Gtk::Window* parent, std::string library) {
  std::string text;
  std::exception_ptr failure;
  try {
    // For library "foo" this reads "licences/foo.txt", resolved through res::shippedFile.
    text = co_await tessel::onWorker([path = res::shippedFile("licences/" + library + ".txt")] {
      return tessel::readFileBytes(path);
    });
  } catch (...) {
    // The exception is kept and handled after the try block because C++ does not allow co_await
    // inside a catch handler.
    failure = std::current_exception();
  }
  if (failure) {
    co_await tessel::view::showErrDialog(parent, failure);
    co_return;
  }
  tessel::view::RoundDialog dialog(parent, library);
  dialog.setChild(scrollingText(library, text));
  dialog.addAction(tessel::view::Btnx::ok());
  co_await dialog.run();
}

}  // namespace quorix::view
