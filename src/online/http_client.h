#pragma once

// One blocking exchange with a web server at a time, over libcurl: a GET
// whose whole reply is read, or a bare connection as a connectivity probe.
// Proxies come from the environment (http_proxy, https_proxy, no_proxy,
// all_proxy) as libcurl reads them; https is verified against the system's
// certificates. Nothing but http and https is ever spoken, redirects are
// not followed, and every exchange ends within its time-out, a name lookup
// included, however long the system's resolver would take.
//
// Threads: get() and probe() run on one thread at a time (usually a
// background thread, so the window keeps repainting). stop() may be called
// from any thread at any time while the object lives; the exchange under
// way ends at once with HttpError::Stopped, and every later one does too.
// An abandoned name lookup finishes on libcurl's own thread, which frees
// what it holds; the process must therefore never call curl_global_cleanup.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

namespace t5::online {

// The service answers with a few bytes; anything longer is not its answer.
inline constexpr std::size_t kMaxReplyBytes = 4096;
// Nor does it need more header than this (every line of every reply).
inline constexpr std::size_t kMaxHeaderBytes = 16 * 1024;

enum class HttpError {
  None,      // a reply arrived: see status and body
  Stopped,   // stop() was called
  BadUrl,    // not an http or https address libcurl accepts
  Resolve,   // the host (or the proxy) has no address
  Connect,   // no connection could be made
  Timeout,   // the time-out ran out
  NoReply,   // the server closed without answering
  TooLarge,  // the body exceeded kMaxReplyBytes, or the header kMaxHeaderBytes
  Failed,    // anything else (TLS, protocol, two lengths that disagree, out of memory)
};

struct HttpReply {
  HttpError error = HttpError::Failed;
  long status = 0;     // the HTTP status when a reply arrived
  std::string body;    // the whole body (for a probe: empty)
  std::string detail;  // libcurl's message when error != None
};

class OnlineRequest {
 public:
  OnlineRequest();
  ~OnlineRequest();
  OnlineRequest(const OnlineRequest&) = delete;
  OnlineRequest& operator=(const OnlineRequest&) = delete;

  // GET over HTTP/1.1 with "Connection: close"; the reply is read until the
  // server closes or its length is complete. timeout bounds the whole
  // exchange, connection included.
  HttpReply get(const std::string& url, std::chrono::milliseconds timeout);
  // Only connects and disconnects: to the target, or to the proxy when the
  // environment names one for it. Error None means that much worked.
  HttpReply probe(const std::string& url, std::chrono::milliseconds timeout);

  void stop();
  bool stopped() const { return stop_.load(std::memory_order_acquire); }

 private:
  HttpReply perform(void* easy, std::string* body, const char* errorBuffer);

  std::atomic<bool> stop_{false};
  void* multi_ = nullptr;  // libcurl's multi handle: one that stop() can wake
};

}  // namespace t5::online
