// Several nodes adding at once: forked processes each run the whole add through the fakes
// against the same BrdKeep.Dat, all saving at the same moment. Every listing must end up in the
// file, each in a record of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "door/data/listing_db.h"
#include "door/listings/add_listing.h"
#include "door/listings/edit_delete.h"
#include "door/runtime/call_state.h"
#include "tests/unit/door_test.h"
#include "tests/unit/listings/entry_form_fixture.h"

namespace bk::form_test {
namespace {

constexpr int kNodes = 8;

class AddConcurrencyTest : public ListingFileTest {};

std::string NodeName(int i) { return "Node " + std::to_string(i); }
std::string NodeBoard(int i) { return "Board of node " + std::to_string(i); }

// In the child: the add up to the "Save Listing" question, then a wait for the others, then Y.
[[noreturn]] void RunNode(int i, int ready_fd, int go_fd, FakeConsole& console, FakeClock& clock,
                          const std::function<int(const std::string&)>& run) {
  Call.UserName = NodeName(i);
  bool released = false;
  clock.on_wait = [&] {
    if (released || !console.keys.empty()) return;
    released = true;
    char byte = 'r';
    if (write(ready_fd, &byte, 1) != 1 || read(go_fd, &byte, 1) != 1) _exit(20);
    console.Type("Y");
  };
  AddAnswers a;
  a.board = NodeBoard(i);
  // Half the nodes upload an ad, which writes the listing before the save.
  if (i % 2 == 1) a.ad = "YAnode" + std::to_string(i) + ".zip\r";
  char last_four[8];
  std::snprintf(last_four, sizeof last_four, "%04d", i);
  const int code = run(NumberKeys("100", "200", last_four) + a.Keys() + "X");
  _exit(code == -1 && released ? 0 : 10);
}

TEST_F(AddConcurrencyTest, NodesAddingAtOnceEachGetTheirOwnRecord) {
  std::filesystem::create_directory(dir_ / "ADS");
  ListingRecord deleted = Listing("", "");
  BlankListing(deleted);
  WriteDatabase({Listing("First", "Ann Other"), deleted, Listing("Third", "Ann Other"), deleted,
                 Listing("Fifth", "Ann Other")});
  const std::string before = FileBytes();

  int ready[2], go[2];
  ASSERT_EQ(0, pipe(ready));
  ASSERT_EQ(0, pipe(go));
  std::vector<pid_t> children;
  for (int i = 0; i < kNodes; ++i) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(ready[0]);
      close(go[1]);
      RunNode(i, ready[1], go[0], console_, clock_,
              [this](const std::string& keys) { return RunWithKeys(keys, [] { AddListing(); }); });
    }
    children.push_back(pid);
  }
  close(ready[1]);
  close(go[0]);
  // Every node has chosen its slot and waits at the save question; let them all go at once.
  int waiting = 0;
  char byte;
  while (waiting < kNodes && read(ready[0], &byte, 1) == 1) ++waiting;
  EXPECT_EQ(kNodes, waiting);
  const std::string all_go(kNodes, 'g');
  EXPECT_EQ(kNodes, write(go[1], all_go.data(), all_go.size()));
  close(go[1]);
  close(ready[0]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "node process " << pid;
  }

  const std::string after = FileBytes();
  ASSERT_EQ(0u, after.size() % L::kRecordSize);
  const int records = static_cast<int>(after.size() / L::kRecordSize);
  std::map<std::string, std::vector<int>> where;
  int live = 0;
  for (int n = 1; n <= records; ++n) {
    RecordView r = Record(n);
    EXPECT_EQ(n, r.Int16(L::kRecordNumber));
    if (r.Int16(L::kStatus) == kStatusDeleted) continue;
    ++live;
    where[r.Text(L::kBoardName)].push_back(n);
  }
  EXPECT_EQ(3 + kNodes, live);
  for (int i = 0; i < kNodes; ++i) {
    SCOPED_TRACE(NodeBoard(i));
    ASSERT_EQ(1u, where[NodeBoard(i)].size());
    RecordView r = Record(where[NodeBoard(i)][0]);
    EXPECT_EQ(NodeName(i), r.Text(L::kInfoBy));
    EXPECT_EQ(kStatusEntered, r.Int16(L::kStatus));
    char phone[32];
    std::snprintf(phone, sizeof phone, "(100) 200-%04d", i);
    EXPECT_EQ(phone, r.Text(L::kPhoneText));
  }
  // The listings that were there are untouched.
  for (int n : {1, 3, 5}) {
    EXPECT_EQ(before.substr((n - 1) * L::kRecordSize, L::kRecordSize), Record(n).bytes) << n;
  }
}

}  // namespace
}  // namespace bk::form_test
