// The import of a large OpenAI conversations export, as the backup tab runs it from the picked
// file to the confirmation: the time it takes and the memory it holds at its peak, beside the
// size of the file.
//
//   quorix_import_driver [megabytes]   (100 when not given)
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

#include "quorix_app/core/import/openai_convertor.h"
#include "support/temp_dir.h"
#include "tessel/async/run_until.h"

namespace {

using Clock = std::chrono::steady_clock;

// A line of /proc/self/status in megabytes: VmRSS (now) or VmHWM (the peak since the reset).
double statusMegabytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field + ":")) return std::stod(line.substr(field.size() + 1)) / 1024;
  }
  return 0;
}

// CPU time of all threads: on a loaded machine the wall clock follows the scheduler, this the
// work.
double cpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Makes the peak start again from what the process holds now.
void resetPeak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

// A message node of the export, as OpenAI writes them, metadata included.
void writeNode(std::ofstream& out, int conversation, int index, int children, bool last,
               const std::string& text) {
  const std::string id = "n-" + std::to_string(conversation) + "-" + std::to_string(index);
  const char* role = index % 2 ? "user" : "assistant";
  out << '"' << id << R"(":{"id":")" << id << R"(","message":{"id":")" << id
      << R"(","author":{"role":")" << role << R"(","name":null,"metadata":{}},"create_time":)"
      << 1700000000 + index * 37
      << R"(.25,"update_time":null,"content":{"content_type":"text","parts":[")" << text
      << R"("]},"status":"finished_successfully","end_turn":true,"weight":1.0,)"
      << R"("metadata":{"model_slug":"gpt-4o","request_id":"8a1b2c3d4e5f","timestamp_":"absolute",)"
      << R"("message_type":null},"recipient":"all"},"parent":")"
      << "n-" << conversation << "-" << index - 1 << R"(","children":[)";
  for (int child = 0; child < children; ++child) {
    out << (child ? "," : "") << "\"n-" << conversation << "-" << index + 1 + child << '"';
  }
  out << "]}" << (last ? "" : ",");
}

// Conversations of 200 messages, each turn about 600 characters, until the file holds
// `megabytes`; returns the number of messages written.
size_t writeExport(const std::string& path, size_t megabytes) {
  std::ofstream out(path, std::ios::binary);
  std::string text;
  for (int i = 0; text.size() < 600; ++i) text += "Word" + std::to_string(i % 97) + " and more, ";
  text += R"(with \"quotes\" and a line\nbreak)";
  constexpr int messages = 200;
  size_t written = 0;
  out << '[';
  for (int conversation = 0; static_cast<size_t>(out.tellp()) < megabytes << 20; ++conversation) {
    out << (conversation ? "," : "") << R"({"title":"Conversation )" << conversation
        << R"(","create_time":1700000000.5,"update_time":1700009999.5,"mapping":{)";
    out << "\"n-" << conversation << R"(-0":{"id":"n-)" << conversation
        << R"(-0","message":null,"parent":null,"children":["n-)" << conversation << "-1\"]},";
    for (int index = 1; index <= messages; ++index) {
      writeNode(out, conversation, index, index < messages ? 1 : 0, index == messages, text);
    }
    out << R"(},"current_node":"n-)" << conversation << "-" << messages
        << R"(","conversation_id":"c-)" << conversation << R"(","is_archived":false})";
    written += messages;
  }
  out << ']';
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 100;
  tessel::testing::TempDir dir;
  const std::string path = (dir.path() / "conversations.json").string();
  const size_t written = writeExport(path, megabytes);
  const double fileMegabytes = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);

  resetPeak();
  const double before = statusMegabytes("VmRSS");
  const auto start = Clock::now();
  const double cpuStart = cpuSeconds();
  const quorix::import::ImportReport report = tessel::runUntil(
      quorix::import::OpenAIConvertor::fromFileOnWorker(path), std::chrono::minutes(5));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = cpuSeconds() - cpuStart;
  const double peak = statusMegabytes("VmHWM") - before;

  std::printf("OpenAI export: %.1f MB, %zu conversations, %zu of %zu messages read, %zu skipped\n",
              fileMegabytes, report.chats.size(), report.messageCount(), written,
              report.skipped.size());
  std::printf("Time from the picked file to the confirmation: %.2f s (CPU %.2f s)\n", seconds, cpu);
  std::printf("Peak memory above the start: %.1f MB = %.2f x the file\n", peak,
              peak / fileMegabytes);
  return report.messageCount() == written ? 0 : 1;
}
