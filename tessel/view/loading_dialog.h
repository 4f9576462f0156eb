#pragma once

#include <gtkmm/window.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

#include "tessel/async/spawn.h"
#include "tessel/async/task.h"
#include "tessel/async/with_timeout.h"
#include "tessel/error/error.h"

namespace tessel::view {

class RoundDialog;

// How long an operation under the loading dialog may run.
inline constexpr std::chrono::milliseconds loadingLimit = std::chrono::seconds(30);

// What an operation under the loading dialog ended with: its result, or its error.
template <class T>
struct Loaded {
  std::optional<T> result;
  std::exception_ptr error;
};
template <>
struct Loaded<void> {
  std::exception_ptr error;
};

// A spinner in a dialog that nothing but its owner closes: it shows while the object lives.
class LoadingDialog {
 public:
  explicit LoadingDialog(Gtk::Window* parent);
  LoadingDialog(const LoadingDialog&) = delete;
  LoadingDialog& operator=(const LoadingDialog&) = delete;
  ~LoadingDialog();

 private:
  std::unique_ptr<RoundDialog> dialog_;
};

// What the error dialog tells a person about a failure; a caller that knows its failures
// better than their own messages passes its own words.
using ExplainError = std::string (*)(const std::exception_ptr&);

// Logs the failure as a warning and shows `explain`'s words for it in the error dialog,
// which is left open.
void reportLoadingFailure(Gtk::Window* parent, const std::exception_ptr& error,
                          ExplainError explain = errorMessageOf);

// Runs `operation` behind the loading dialog for at most `limit`. A failure or time-out is
// logged and shown in the error dialog after the loading dialog closed, and returned.
template <class T>
Task<Loaded<T>> showLoadingDialog(Gtk::Window* parent, Task<T> operation, ExplainError explain,
                                  std::chrono::milliseconds limit = loadingLimit) {
  Loaded<T> loaded;
  {
    LoadingDialog shown(parent);
    try {
      if constexpr (std::is_void_v<T>) {
        co_await withTimeout(std::move(operation), limit);
      } else {
        loaded.result.emplace(co_await withTimeout(std::move(operation), limit));
      }
    } catch (...) {
      loaded.error = std::current_exception();
    }
  }
  if (loaded.error) reportLoadingFailure(parent, loaded.error, explain);
  co_return loaded;
}

template <class T>
Task<Loaded<T>> showLoadingDialog(Gtk::Window* parent, Task<T> operation,
                                  std::chrono::milliseconds limit = loadingLimit) {
  co_return co_await showLoadingDialog(parent, std::move(operation), errorMessageOf, limit);
}

}  // namespace tessel::view
