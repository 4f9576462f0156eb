#include "quorix_app/core/tools/tf_memory.h"

#include <chrono>

#include "quorix_app/core/tools/tool_args.h"
#include "quorix_app/data/store/stores.h"
#include "quorix_app/l10n/l10n.h"
#include "tessel/async/timer.h"

namespace quorix::tools {

using l10n::l10n;
using tessel::store::Map;
using tessel::store::Value;

std::string TfMemory::l10nName() const { return l10n.memory(); }

std::string TfMemory::description() const {
  return "If users want to memorise something, you(AI models) should call this function.\n"
         "Only call this func if users explicitly ask to memorise something.";
}

Value TfMemory::parameters() const {
  return objectSchema(
      Map{{"memory", schemaProperty("string", "What to memorise, will be persisted in db.")}});
}

std::string TfMemory::help(const Value& args) const {
  return l10n.memoryTip(textIfAny(args, "memory").value_or("<?>"));
}

tessel::Task<ToolResult> TfMemory::run(Value args, ToolCalls::Log) {
  const std::optional<std::string> memory = textArg(args, "memory");
  if (!memory) co_return std::nullopt;
  // Read and written without a wait between, so two calls of one answer both land.
  auto memories = store::Stores::tool().memories();
  std::vector<std::string> notes = memories.fetch();
  notes.push_back(*memory);
  tessel::Task<void> stored = memories.put(std::move(notes));
  co_await tessel::sleepFor(std::chrono::milliseconds(250));
  co_await std::move(stored);
  co_return std::vector{textPiece(l10n.memoryAdded(*memory))};
}

}  // namespace quorix::tools
