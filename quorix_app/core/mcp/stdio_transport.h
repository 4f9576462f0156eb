#pragma once

#include <gio/gio.h>

#include <deque>
#include <string>

#include "quorix_app/core/mcp/mcp_client.h"
#include "quorix_app/core/mcp/task_group.h"
#include "quorix_app/core/mcp/transport.h"
#include "tessel/async/cancellable.h"
#include "tessel/utils/object_ref.h"

namespace quorix::mcp {

// A server run as a child process in a process group of its own, one message per line on
// its standard streams. The whole group is ended with the transport, so helpers the server
// started go too.
class StdioTransport : public Transport {
 public:
  explicit StdioTransport(StdioEndpoint endpoint);
  ~StdioTransport() override;

  tessel::Task<void> open(TransportReceiver receiver) override;
  tessel::Task<void> send(std::string message) override;

 private:
  tessel::Task<void> readMessages();
  tessel::Task<void> readLog();
  tessel::Task<void> writeQueued();

  StdioEndpoint endpoint_;
  TransportReceiver receiver_;
  tessel::ObjectRef<GSubprocess> process_;
  tessel::ObjectRef<GDataInputStream> output_;
  tessel::ObjectRef<GDataInputStream> errors_;
  std::deque<std::string> queued_;
  bool writing_ = false;
  // Cancels what the tasks left running once they are gone.
  tessel::Cancellable cancellable_;
  TaskGroup tasks_;
};

}  // namespace quorix::mcp
