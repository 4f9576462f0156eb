/*
 * Lets the user set one of the current profile's three model names. pickModel refuses to go on
 * without an API key, then loops. Each pass shows the cached model list with the current value
 * preselected, plus Refresh and Custom actions. A picked or typed name is written through apply,
 * which copies the current profile with only that field changed; Refresh reloads the list and
 * reopens the picker.
 */
#include "quorix_app/view/settings/model_picker.h"

#include <algorithm>

#include "quorix_app/core/res/open_ai_cfg.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/view/input_dialog.h"
#include "tessel/view/loading_dialog.h"
#include "tessel/view/round_dialog.h"

namespace quorix::view::profile {
namespace {

using chat::ChatConfig;
using l10n::l10n;
using res::OpenAICfg;

const std::string& valueOf(const ChatConfig& profile, ModelField field) {
  switch (field) {
    case ModelField::chat:
      return profile.model;
    case ModelField::image:
      return profile.imgModel;
    case ModelField::speech:
      return profile.speechModel;
  }
  // Reached only for a value outside the enum, and falls back to the chat model.
  return profile.model;
}

void apply(ModelField field, std::string model) {
  ChatConfig::Changes changes;
  switch (field) {
    case ModelField::chat:
      changes.model = std::move(model);
      break;
    case ModelField::image:
      changes.imgModel = std::move(model);
      break;
    case ModelField::speech:
      changes.speechModel = std::move(model);
      break;
  }
  OpenAICfg::setTo(OpenAICfg::current().copyWith(changes));
}

tessel::Task<void> typeModel(Gtk::Window* window, ModelField field) {
  const auto model =
      co_await tessel::view::showInputDialog(window, {.title = l10n.custom(), .hint = "gpt-4o"});
  // An empty name would make every request of the profile fail.
  if (model && !model->empty()) apply(field, *model);
}

}  // namespace

tessel::Task<void> pickModel(Gtk::Window* window, ModelField field) {
  if (OpenAICfg::current().key.empty()) {
    co_await tessel::view::showRoundDialog(window, l10n.attention(), l10n.needOpenAIKey(),
                                           tessel::view::Btnx::oks());
    co_return;
  }
  while (true) {
    // Read anew on each pass, so a refresh that just finished shows up.
    const std::vector<std::string> models = OpenAICfg::models().value();
    // No match, such as an empty name or a typed-in name not on the list, leaves nothing
    // preselected.
    const auto current = std::ranges::find(models, valueOf(OpenAICfg::current(), field));
    const std::optional<size_t> initial =
        current == models.end() ? std::nullopt : std::optional<size_t>(current - models.begin());
    const auto chosen = co_await tessel::view::showPickSingleDialog(
        window, l10n.model(), models, initial, {{l10n.refresh()}, {l10n.custom()}});
    if (!chosen) co_return;
    // The extra actions follow the list. With 3 models, 0 to 2 pick a model, 3 is Refresh and 4 is
    // Custom.
    if (*chosen < models.size()) {
      apply(field, models[*chosen]);
      co_return;
    }
    if (*chosen == models.size() + 1) {
      co_await typeModel(window, field);
      co_return;
    }
    // A failed refresh keeps the list as it was; the picker opens again either way.
    co_await tessel::view::showLoadingDialog(window, OpenAICfg::updateModels(false, true));
  }
}

}  // namespace quorix::view::profile
