/*
 * Gives a door test a clean door to run in and ways to see what it did. SetUp points the global
 * Env at the fakes and a new temporary folder before it starts the session; TearDown closes the
 * port and removes the folder. In between, GoRemote attaches a fake line that TakeSent empties.
 * The free functions at the end read and write files and check log lines.
 */
#include "tests/unit/door_test.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "door/app/door_state.h"
#include "door/base/ending.h"
#include "door/data/settings.h"
#include "door/runtime/call_state.h"
#include "door/runtime/environment.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/serial_port.h"

namespace bk {

void DoorTest::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "bk-test-XXXXXX").string();
  // mkdtemp replaces the X's in the buffer it is given, so pattern must be a writable string.
  dir_ = mkdtemp(pattern.data());
  Env.working_folder = dir_.string();

  Env.console = &console_;
  Env.clock = &clock_;
  Env.programs = &programs_;
  Env.open_line = [](int) { return std::unique_ptr<SerialDevice>(); };
  Env.open_line_name = [](const std::string&) { return std::unique_ptr<SerialDevice>(); };
  Env.named_line.clear();
  Env.log_target.clear();  // no log unless a test asks for one
  StartDoorSession();
  Call.LogonTime = clock_.SecondsSinceMidnight();  // the call starts now, not at midnight
}

void DoorTest::SetInternetRows(bool on) {
  DoorSettings settings = Settings();
  settings.internet_rows = on;
  UseDoorSettings(settings);
}

void DoorTest::TearDown() {
  RegisterShutdown(nullptr);
  ClosePort();
  Env.working_folder.clear();
  // The error code overload keeps a failed removal from throwing out of TearDown.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void DoorTest::GoRemote(int32_t speed) {
  auto device = std::make_unique<FakeSerialDevice>();
  // Keep the plain pointer before ownership moves to the driver; it is valid while the driver
  // holds the device.
  line_ = device.get();
  AttachLine(std::move(device));
  Call.BaudRate = speed;
  Call.ComPort = 1;
}

int DoorTest::RunUntilEnd(const std::function<void()>& body) {
  bool returned = false;
  const int code = RunUntilExit([&] {
    body();
    returned = true;
  });
  // The flag tells a normal return from an exit, even one with code 0.
  return returned ? -1 : code;
}

std::string DoorTest::TakeSent() {
  if (line_ == nullptr) return "";
  FlushOutput();  // what the door has sent so far, whether or not it has waited since
  std::string sent = std::move(line_->sent);
  line_->sent.clear();
  return sent;
}

std::string DoorTest::Row(int row) const {
  std::string text = LocalScreen.RowText(row);
  // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> LogBodiesOf(const std::string& text) {
  std::vector<std::string> bodies;
  std::istringstream in(text);
  const std::regex form(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) pid (\d+) (.*))");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, form)) {
      ADD_FAILURE() << "not a log line: " << line;
      continue;
    }
    EXPECT_EQ(std::to_string(getpid()), m[2].str());
    bodies.push_back(m[3].str());
  }
  return bodies;
}

std::vector<std::string> LogBodies(const std::filesystem::path& path) {
  return LogBodiesOf(ReadFileBytes(path));
}

}  // namespace bk
