// The web visit: libcurl asks for the head of the page (the page itself when HEAD is refused)
// over a connection ConnectTcp made, so the private-address rule holds for the web as for the
// rest; the name is never looked up again by libcurl, no redirect is followed, no proxy is used.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>

#include "tools/check/service_probe.h"

namespace bk {

namespace {

// What the callbacks hand libcurl: the one connection made for this request.
struct Socket {
  UniqueFd fd;
};

curl_socket_t OpenSocket(void* user, curlsocktype, curl_sockaddr*) {
  auto* socket = static_cast<Socket*>(user);
  if (!socket->fd.Valid()) return CURL_SOCKET_BAD;
  return socket->fd.Release();
}

int AlreadyConnected(void*, curl_socket_t, curlsocktype) { return CURL_SOCKOPT_ALREADY_CONNECTED; }

int CloseSocket(void*, curl_socket_t fd) {
  shutdown(fd, SHUT_RDWR);
  return close(fd);
}

// A page's body is not wanted: the first of it ends the transfer (the status is known by then).
size_t DropBody(char*, size_t, size_t, void*) { return 0; }

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return "";
  std::string value(text);
  curl_free(text);
  return value;
}

// The numeric address of the far end of `fd`, as libcurl's resolve list wants it.
std::string PeerAddress(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return "";
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&address)->sin_addr, text, sizeof text);
    return text;
  }
  inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr, text, sizeof text);
  return std::string("[") + text + "]";
}

std::string CurlReason(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return "timed out";
    case CURLE_GOT_NOTHING:
      return "closed at once";
    case CURLE_PEER_FAILED_VERIFICATION:
      return "bad certificate";
    case CURLE_SSL_CONNECT_ERROR:
      return "TLS failed";
    case CURLE_COULDNT_CONNECT:
      return "refused";
    default:
      return "bad answer";
  }
}

struct Request {
  CURLcode code = CURLE_OK;
  long status = 0;
  Connection connection;  // what was tried, for the reason and the connect time
};

// One request of the address, on a connection of its own.
Request Ask(const std::string& url, const WebTarget& target, const Resolution& at,
            bool allow_private, bool head, CheckClock::time_point deadline) {
  Request request;
  auto left = [&] {
    return std::max<int64_t>(
        1, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - CheckClock::now())
               .count());
  };
  request.connection = ConnectTcp(at, allow_private, std::chrono::milliseconds(left()));
  if (!request.connection.fd.Valid()) return request;
  Socket socket;
  const std::string peer = PeerAddress(request.connection.fd.Get());
  fcntl(request.connection.fd.Get(), F_SETFL,
        fcntl(request.connection.fd.Get(), F_GETFL) | O_NONBLOCK);
  socket.fd = std::move(request.connection.fd);

  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) {
    request.code = CURLE_OUT_OF_MEMORY;
    return request;
  }
  CURL* e = easy.get();
  std::unique_ptr<curl_slist, ListDeleter> resolve(curl_slist_append(
      nullptr, (target.host + ":" + std::to_string(target.port) + ":" + peer).c_str()));
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_RESOLVE, resolve.get());
  curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, OpenSocket);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, &socket);
  curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, AlreadyConnected);
  curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, CloseSocket);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_PROXY, "");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(e, CURLOPT_USERAGENT, "boardkeep-check");
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(left()));
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(left()));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, DropBody);
  if (head) curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  request.code = curl_easy_perform(e);
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &request.status);
  return request;
}

}  // namespace

std::optional<WebTarget> WebTargetOf(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  WebTarget target;
  target.host = UrlPart(parsed.get(), CURLUPART_HOST, 0);
  const std::string port = UrlPart(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (target.host.empty() || port.empty()) return std::nullopt;
  target.port = std::atoi(port.c_str());
  if (target.port < 1 || target.port > 65535) return std::nullopt;
  return target;
}

ProbeResult ProbeWeb(const std::string& url, const Resolution& at, bool allow_private,
                     CheckClock::time_point deadline) {
  ProbeResult result;
  const std::optional<WebTarget> target = WebTargetOf(url);
  if (!target) {
    result.reason = "bad address";
    return result;
  }
  Request request = Ask(url, *target, at, allow_private, true, deadline);
  if (request.status == 405 || request.status == 501) {
    request = Ask(url, *target, at, allow_private, false, deadline);
  }
  if (!request.connection.problem.empty()) {
    result.reason = request.connection.problem;
    return result;
  }
  result.connect_ms = request.connection.took.count();
  if (request.status > 0) {
    result.up = request.status < 400;
    if (!result.up) result.reason = "HTTP " + std::to_string(request.status);
    return result;
  }
  result.reason = CurlReason(request.code);
  return result;
}

}  // namespace bk
