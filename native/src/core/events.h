// Host-to-page events, delivered by the desktop layer.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace paperlark {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Queues `event` with its payload for the page. Safe from any thread;
  // delivery failures are ignored.
  virtual void emit(const std::string& event, const nlohmann::json& payload) = 0;
};

}  // namespace paperlark
