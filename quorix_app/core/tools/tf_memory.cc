/*
 * Defines the memory tool. It appends the note the model passes to the stored memories list,
 * unless that list already holds it, and answers with a localized confirmation.
 */
#include "quorix_app/core/tools/tf_memory.h"

#include <algorithm>
#include <chrono>

#include "quorix_app/core/tools/tool_args.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/async/timer.h"

namespace quorix::tools {

using l10n::l10n;
using tessel::store::Map;
using tessel::store::Value;

std::string TfMemory::description() const {
  return "If users want to memorise something, you(AI models) should call this function.\n"
         "Only call this func if users explicitly ask to memorise something.";
}

Value TfMemory::parameters() const {
  return objectSchema(
      Map{{"memory", schemaProperty("string", "What to memorise, will be persisted in db.")}});
}

std::string TfMemory::summary(const Value& args) const {
  return l10n.memoryTip(textIfAny(args, "memory").value_or("<?>"));
}

std::vector<CallDetail> TfMemory::details(const Value& args) const {
  return {{l10n.note(), textIfAny(args, "memory").value_or("")}};
}

tessel::Task<ToolResult> TfMemory::run(Value args, ToolRun run) {
  const std::optional<std::string> memory = textArg(args, "memory");
  // A missing memory argument, or one that is not text, gives no result.
  if (!memory) co_return std::nullopt;
  // Read and written without a wait between, so two calls of one answer both land.
  auto memories = store::Stores::tool().memories();
  std::vector<std::string> notes = memories.fetch();
  // An exact duplicate is not stored again, but the call still reports the note as added.
  if (std::ranges::find(notes, *memory) == notes.end()) {
    notes.push_back(*memory);
    co_await memories.put(std::move(notes));
  }
  co_await tessel::sleepFor(std::chrono::milliseconds(250), run.cancelled);
  co_return std::vector{textPiece(l10n.memoryAdded(*memory))};
}

}  // namespace quorix::tools
