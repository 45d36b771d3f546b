// The SSH visit: the connection made by ConnectTcp is handed to libssh, which reads the server's
// version banner and runs the key exchange as far as the host key; then it disconnects without
// authenticating. A guard shuts the socket down at the deadline, so a server that stalls inside
// the exchange ends the visit in time whatever libssh waits for.
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "tools/check/service_probe.h"

namespace bk {

namespace {

// Host key kinds the visit accepts, the old SHA-1 RSA among them: many boards' SSH servers
// offer nothing newer, and the visit only reads the key.
constexpr const char* kHostKeyKinds =
    "ssh-ed25519,ecdsa-sha2-nistp521,ecdsa-sha2-nistp384,ecdsa-sha2-nistp256,rsa-sha2-512,"
    "rsa-sha2-256,ssh-rsa";

// Shuts `fd` down when `deadline` passes, unless stopped first. Stop before the descriptor is
// closed, so that a number used again is never touched.
class DeadlineGuard {
 public:
  DeadlineGuard(int fd, CheckClock::time_point deadline)
      : thread_([this, fd, deadline] {
          std::unique_lock<std::mutex> hold(mutex_);
          if (!stop_wanted_.wait_until(hold, deadline, [this] { return stopped_; })) {
            shutdown(fd, SHUT_RDWR);
            fired_ = true;
          }
        }) {}
  ~DeadlineGuard() { Stop(); }
  DeadlineGuard(const DeadlineGuard&) = delete;
  DeadlineGuard& operator=(const DeadlineGuard&) = delete;

  // Ends the guard; true when it had already shut the socket down.
  bool Stop() {
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      stopped_ = true;
    }
    stop_wanted_.notify_all();
    if (thread_.joinable()) thread_.join();
    return fired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable stop_wanted_;
  bool stopped_ = false;
  bool fired_ = false;
  std::thread thread_;  // last: it starts once the members above are made
};

struct SessionDeleter {
  void operator()(ssh_session session) const { ssh_free(session); }
};

std::string FailureReason(ssh_session session, bool out_of_time) {
  if (out_of_time) return "timed out";
  const std::string error = ssh_get_error(session);
  if (error.find("imeout") != std::string::npos) return "timed out";
  if (error.find("disconnected") != std::string::npos ||
      error.find("closed") != std::string::npos) {
    return "closed at once";
  }
  return "bad answer";
}

}  // namespace

std::string SoftwareInSshBanner(std::string_view banner) {
  for (std::string_view version : {"SSH-2.0-", "SSH-1.99-"}) {
    if (banner.substr(0, version.size()) != version) continue;
    banner.remove_prefix(version.size());
    const size_t end = banner.find_first_of(" \r\n");
    return std::string(banner.substr(0, end));
  }
  return "";
}

std::string KeyFingerprint(ssh_key key) {
  unsigned char* hash = nullptr;
  size_t length = 0;
  if (key == nullptr ||
      ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != SSH_OK) {
    return "";
  }
  char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
  ssh_clean_pubkey_hash(&hash);
  if (text == nullptr) return "";
  std::string fingerprint(text);
  ssh_string_free_char(text);
  return fingerprint;
}

ProbeResult ProbeSsh(const Resolution& at, bool allow_private, CheckClock::time_point deadline) {
  ProbeResult result;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - CheckClock::now());
  Connection connection =
      ConnectTcp(at, allow_private, std::max(std::chrono::milliseconds(0), left));
  if (!connection.fd.Valid()) {
    result.reason = connection.problem;
    return result;
  }
  result.connect_ms = connection.took.count();

  std::unique_ptr<ssh_session_struct, SessionDeleter> session(ssh_new());
  if (!session) {
    result.reason = "no memory";
    return result;
  }
  ssh_session s = session.get();
  // No configuration file is read: one could name a proxy command or another host.
  const bool no = false;
  ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &no);
  const int verbosity = SSH_LOG_NOLOG;
  ssh_options_set(s, SSH_OPTIONS_LOG_VERBOSITY, &verbosity);
  const std::string peer = connection.peer.substr(0, connection.peer.rfind(':'));
  ssh_options_set(s, SSH_OPTIONS_HOST, peer.c_str());
  ssh_options_set(s, SSH_OPTIONS_HOSTKEYS, kHostKeyKinds);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - CheckClock::now()).count();
  const long seconds = std::max<long>(0, static_cast<long>(ms / 1000));
  const long microseconds = std::max<long>(0, static_cast<long>(ms % 1000) * 1000);
  ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &seconds);
  ssh_options_set(s, SSH_OPTIONS_TIMEOUT_USEC, &microseconds);
  // libssh owns the descriptor from here and closes it when the session is freed.
  socket_t fd = connection.fd.Release();
  ssh_options_set(s, SSH_OPTIONS_FD, &fd);

  int connected = SSH_ERROR;
  bool out_of_time = false;
  {
    DeadlineGuard guard(fd, deadline);
    connected = ssh_connect(s);
    out_of_time = guard.Stop();
  }
  const char* banner = ssh_get_serverbanner(s);
  if (banner != nullptr) result.software = SoftwareInSshBanner(banner);
  if (connected == SSH_OK) {
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(s, &key) == SSH_OK) {
      result.ssh_fingerprint = KeyFingerprint(key);
      ssh_key_free(key);
    }
    ssh_disconnect(s);
  }
  // A server that gave its banner is up, even when the exchange then failed (no method in
  // common, say): it answers as an SSH server.
  result.up = banner != nullptr && *banner != '\0';
  if (!result.up) result.reason = FailureReason(s, out_of_time);
  return result;
}

}  // namespace bk
