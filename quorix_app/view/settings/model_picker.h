#pragma once

#include <gtkmm/window.h>

#include "tessel/async/task.h"

namespace quorix::view::profile {

// The profile fields that name a model.
enum class ModelField { chat, image, speech };

// Picks the model of `field` from the service's list, refreshed on request, or typed in.
// Without a key there is no list to ask for, which the user is told.
tessel::Task<void> pickModel(Gtk::Window* window, ModelField field);

}  // namespace quorix::view::profile
