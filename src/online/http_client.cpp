#include "http_client.h"

#include <curl/curl.h>

#include <mutex>

namespace t5::online {
namespace {

void initialiseLibcurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
  std::string* body = nullptr;
  bool overflow = false;
  std::size_t headerBytes = 0;
  bool inHeader = false;  // a status line arrived, its blank line not yet
  bool headerOverflow = false;
  std::string length;  // the Content-Length of the reply under way, if any
  bool lengthsDisagree = false;
};

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Sees each header line of each reply (an interim one or a proxy's
// included). A header beyond any the service would send is refused, and so
// are two lengths that disagree: which of them frames the body is a guess,
// and a wrong guess would decide the verdict.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t bytes = size * count;
  sink->headerBytes += bytes;
  if (sink->headerBytes > kMaxHeaderBytes) {
    sink->headerOverflow = true;
    return 0;
  }
  const std::string_view line(data, bytes);
  if (line.starts_with("HTTP/")) {
    sink->inHeader = true;
    sink->length.clear();
  } else if (trimmed(line).empty()) {
    sink->inHeader = false;
  } else if (startsWithNoCase(line, "content-length:")) {
    const std::string_view value = trimmed(line.substr(15));
    if (!sink->length.empty() && sink->length != value) {
      sink->lengthsDisagree = true;
      return 0;
    }
    sink->length = std::string(value);
  }
  return bytes;
}

std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t bytes = size * count;
  if (!sink->body || sink->body->size() + bytes > kMaxReplyBytes) {
    sink->overflow = true;
    return 0;  // makes libcurl end the transfer with a write error
  }
  sink->body->append(data, bytes);
  return bytes;
}

HttpError errorFor(CURLcode code, const Sink& sink) {
  if (sink.headerOverflow) return HttpError::TooLarge;
  if (sink.lengthsDisagree) return HttpError::Failed;
  // libcurl keeps one header line of at most 100 KB and calls a longer one
  // out of memory; in the middle of a header that is what it means.
  if (code == CURLE_OUT_OF_MEMORY && sink.inHeader) return HttpError::TooLarge;
  switch (code) {
    case CURLE_OK: return HttpError::None;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return HttpError::BadUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return HttpError::Resolve;
    case CURLE_COULDNT_CONNECT: return HttpError::Connect;
    case CURLE_OPERATION_TIMEDOUT: return HttpError::Timeout;
    case CURLE_GOT_NOTHING: return HttpError::NoReply;
    case CURLE_WRITE_ERROR: return sink.overflow ? HttpError::TooLarge : HttpError::Failed;
    default: return HttpError::Failed;
  }
}

// The options both kinds of exchange share.
void commonOptions(CURL* easy, const std::string& url, std::chrono::milliseconds timeout, char* errorBuffer) {
  const long ms = static_cast<long>(timeout.count() > 0 ? timeout.count() : 1);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, ms);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, ms);
  curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
  // libcurl looks names up on a thread of its own, and by default a transfer
  // that ends early (a stop, the time-out, the destructor) waits for that
  // thread, however long the system's resolver takes. A quick exit lets the
  // lookup go on alone instead: the thread owns everything it touches (its
  // copy of the name, its result, its end of a socket pair) and frees it
  // when the lookup returns; nothing of ours is left for it to use. What
  // remains is that curl_global_cleanup must never run while such a thread
  // may be alive, and nothing here calls it.
  curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
}

}  // namespace

OnlineRequest::OnlineRequest() {
  initialiseLibcurlOnce();
  multi_ = curl_multi_init();
}

OnlineRequest::~OnlineRequest() {
  if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void OnlineRequest::stop() {
  stop_.store(true, std::memory_order_release);
  if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

HttpReply OnlineRequest::get(const std::string& url, std::chrono::milliseconds timeout) {
  CURL* easy = curl_easy_init();
  if (!easy) return {HttpError::Failed, 0, {}, "out of memory"};
  char errorBuffer[CURL_ERROR_SIZE] = {};
  commonOptions(easy, url, timeout, errorBuffer);
  curl_slist* headers = curl_slist_append(nullptr, "Connection: close");
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  std::string body;
  HttpReply reply = perform(easy, &body, errorBuffer);
  if (reply.error == HttpError::None) reply.body = std::move(body);
  curl_easy_cleanup(easy);
  curl_slist_free_all(headers);
  return reply;
}

HttpReply OnlineRequest::probe(const std::string& url, std::chrono::milliseconds timeout) {
  CURL* easy = curl_easy_init();
  if (!easy) return {HttpError::Failed, 0, {}, "out of memory"};
  char errorBuffer[CURL_ERROR_SIZE] = {};
  commonOptions(easy, url, timeout, errorBuffer);
  curl_easy_setopt(easy, CURLOPT_CONNECT_ONLY, 1L);
  HttpReply reply = perform(easy, nullptr, errorBuffer);
  curl_easy_cleanup(easy);
  return reply;
}

HttpReply OnlineRequest::perform(void* handle, std::string* body, const char* errorBuffer) {
  CURL* easy = handle;
  auto* multi = static_cast<CURLM*>(multi_);
  HttpReply reply;
  if (!multi) {
    reply.detail = "out of memory";
    return reply;
  }
  Sink sink;
  sink.body = body;
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onData);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &sink);
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
    reply.detail = "the transfer could not be started";
    return reply;
  }
  bool done = false;
  CURLcode code = CURLE_OK;
  // The multi interface, rather than one blocking call, lets stop() wake
  // the wait at once instead of after libcurl's next progress tick.
  while (!done && !stopped()) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      code = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &queued))
      if (m->msg == CURLMSG_DONE && m->easy_handle == easy) {
        code = m->data.result;
        done = true;
      }
    if (!done && curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
      code = CURLE_FAILED_INIT;
      break;
    }
  }
  curl_multi_remove_handle(multi, easy);
  if (!done && stopped()) {
    reply.error = HttpError::Stopped;
    reply.detail = "stopped";
    return reply;
  }
  reply.error = errorFor(code, sink);
  if (sink.lengthsDisagree) {
    reply.detail = "the reply gives two different lengths (Content-Length)";
  } else if (sink.headerOverflow || (reply.error == HttpError::TooLarge && !sink.overflow)) {
    reply.detail = "the reply's header is longer than " + std::to_string(kMaxHeaderBytes) + " bytes";
  } else if (reply.error == HttpError::TooLarge) {
    reply.detail = "the reply is longer than " + std::to_string(kMaxReplyBytes) + " bytes";
  } else if (reply.error != HttpError::None) {
    reply.detail = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
  }
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

}  // namespace t5::online
