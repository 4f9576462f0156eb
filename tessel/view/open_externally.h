#pragma once

#include <gtkmm/widget.h>

#include <string>

#include "tessel/async/task.h"
#include "tessel/utils/object_ref.h"
#include "tessel/view/snack_bar.h"

namespace tessel::view {

enum class OpenTarget { link, file };

// Says on `host` that nothing on this computer opens `target` (an address or a path) and
// offers to copy it, so the person can take it elsewhere.
void tellNotOpened(SnackBarHost& host, std::string target, OpenTarget kind);

// Hands `target` to the desktop's default handler; when nothing opens it, the snack bar of
// `from`'s window says so. `from` is held, as it may leave its window meanwhile.
Task<void> openOrTell(ObjectRef<GtkWidget> from, std::string target, OpenTarget kind);

// Opens the address `url` that way, from a click on `from`.
void openLink(Gtk::Widget& from, std::string url);

}  // namespace tessel::view
