// A listing's services saved with it: the add, the edit and the deletion write the record and
// its services under one lock, node processes take turns on one listing, and a node killed
// between the record and its services never leaves one board's services on another's card.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "door/data/listing_db.h"
#include "door/data/services_store.h"
#include "door/listings/add_listing.h"
#include "door/listings/edit_delete.h"
#include "door/runtime/call_state.h"
#include "door/runtime/environment.h"
#include "tests/unit/door_test.h"
#include "tests/unit/listings/entry_form_fixture.h"

namespace bk::form_test {
namespace {

ListingServices Services(const std::string& host) {
  ListingServices s;
  s.telnet_host = host;
  s.ssh_host = host;
  s.ssh_port = 2222;
  s.web = "http://" + host + "/";
  return s;
}

ListingRecord Numbered(const std::string& board, const std::string& last_four,
                       const std::string& info_by = "Joe Caller") {
  ListingRecord l = Listing(board, info_by);
  l.LastFour = last_four;
  l.PhoneText = "(813) 555-" + last_four;
  return l;
}

constexpr const char* kOldHost = "old.example.com";

// Records 1-3 are the list's own; the tests' listings come after them.
std::vector<ListingRecord> With(std::vector<ListingRecord> listings) {
  std::vector<ListingRecord> all = {Numbered("One", "0011"), Numbered("Two", "0012"),
                                    Numbered("Three", "0013")};
  all.insert(all.end(), listings.begin(), listings.end());
  return all;
}

class ServicesSaveTest : public ListingFileTest {
 protected:
  std::string Folder() const { return dir_.string(); }
  ServicesRead At(int16_t n) {
    ListingRecord l;
    ReadListing(Env.working_folder, n, l);
    l.RecordNumber = n;
    return ReadServices(Folder(), l);
  }
  // A list whose record 5 was deleted while its services stayed behind (a node killed before
  // it forgot them): the add's slot.
  void ListWithStaleServicesInSlotFive() {
    ListingRecord deleted = Numbered("", "0000");
    BlankListing(deleted);
    WriteDatabase(With({Numbered("Alpha", "0001"), deleted, Numbered("Charlie", "0003")}));
    ListingRecord gone = Numbered("Old Board", "0002", "Old Caller");
    gone.RecordNumber = 5;
    ASSERT_TRUE(WriteServices(Folder(), gone, Services(kOldHost)));
  }
  // The whole add of a board with the number 100-200-`last_four`; at the "Save Listing" question
  // the services are set as the form would have them, then the save's Y is typed.
  int AddWithServices(const std::string& board, const std::string& last_four,
                      const ListingServices& services) {
    bool typed = false;
    clock_.on_wait = [&] {
      if (typed || !console_.keys.empty()) return;
      typed = true;
      CurrentServices = services;
      console_.Type("Y");
    };
    AddAnswers a;
    a.board = board;
    const int code =
        RunWithKeys(NumberKeys("100", "200", last_four) + a.Keys() + "X", [] { AddListing(); });
    clock_.on_wait = nullptr;
    DropKeys();
    return code;
  }
  // An edit of the listing found by `search`: its board name typed anew, the services set at the
  // save's question.
  int EditWithServices(const std::string& search, const std::string& board,
                       const ListingServices& services) {
    bool typed = false;
    clock_.on_wait = [&] {
      if (typed || !console_.keys.empty()) return;
      typed = true;
      CurrentServices = services;
      console_.Type("Y");
    };
    const int code = RunWithKeys(search + "\rYA" + board + "\rX", EditListing);
    clock_.on_wait = nullptr;
    DropKeys();
    return code;
  }
};

TEST_F(ServicesSaveTest, AnAddSavesItsServicesInTheSlotItTakes) {
  ListWithStaleServicesInSlotFive();
  ASSERT_EQ(-1, AddWithServices("New Board", "4242", Services("new.example.com")));
  ListingRecord saved;
  ReadListing(Env.working_folder, 5, saved);
  EXPECT_EQ("New Board", saved.BoardName);
  EXPECT_EQ((ServicesRead{ServicesKnown::kKnown, Services("new.example.com")}), At(5));
}

TEST_F(ServicesSaveTest, AnAddWithoutServicesClearsAStaleRowAndMakesNoStore) {
  ListWithStaleServicesInSlotFive();
  ASSERT_EQ(-1, AddWithServices("New Board", "4242", ListingServices{}));
  EXPECT_EQ(ServicesKnown::kNone, At(5).known);
  // Where there is no store, an add without services makes none.
  TearDown();
  SetUp();
  WriteDatabase(With({Numbered("Alpha", "0001")}));
  ASSERT_EQ(-1, AddWithServices("New Board", "4242", ListingServices{}));
  EXPECT_EQ(5, ListingCount);
  EXPECT_FALSE(std::filesystem::exists(dir_ / kServicesFileName));
}

TEST_F(ServicesSaveTest, AnEditThatRenamesTheBoardTakesItsServicesAlong) {
  WriteDatabase(With({Numbered("Alpha", "0001"), Numbered("Bravo", "0002")}));
  ListingRecord bravo;
  ReadListing(Env.working_folder, 5, bravo);
  ASSERT_TRUE(WriteServices(Folder(), bravo, Services("bravo.example.com")));
  // Renamed, services as they were: the row now belongs to the renamed listing.
  ASSERT_EQ(-1, EditWithServices("bravo", "Bravo Renamed", Services("bravo.example.com")));
  ListingRecord renamed;
  ReadListing(Env.working_folder, 5, renamed);
  ASSERT_EQ("Bravo Renamed", renamed.BoardName);
  EXPECT_EQ((ServicesRead{ServicesKnown::kKnown, Services("bravo.example.com")}), At(5));
  // Renamed again with new services.
  ASSERT_EQ(-1, EditWithServices("bravo", "Bravo Again", Services("b2.example.com")));
  EXPECT_EQ(Services("b2.example.com"), At(5).services);
  EXPECT_EQ(ServicesKnown::kNone, At(4).known);
}

TEST_F(ServicesSaveTest, ADeletionForgetsTheServices) {
  WriteDatabase(With({Numbered("Alpha", "0001"), Numbered("Bravo", "0002")}));
  ListingRecord bravo;
  ReadListing(Env.working_folder, 5, bravo);
  ASSERT_TRUE(WriteServices(Folder(), bravo, Services("bravo.example.com")));
  GoRemote();  // the notice's pause takes the caller's key
  ASSERT_EQ(-1, RunWithKeys("bravo\rY ", DeleteListing));
  EXPECT_EQ(ServicesKnown::kNone, At(5).known);
  EXPECT_EQ(0u, ReadAllServices(Folder()).rows.size());
}

// Two node processes edit the one listing's services. Taking turns, each save stands; when both
// chose the listing before either saved, the second is refused, as for the record itself.
TEST_F(ServicesSaveTest, TwoNodesEditingOneListingsServicesTakeTurns) {
  WriteDatabase(With({Numbered("Alpha", "0001"), Numbered("Bravo", "0002")}));
  ResetServicesStore();  // no connection crosses the fork
  struct Node {
    pid_t pid = 0;
    int ready[2] = {-1, -1};
    int go[2] = {-1, -1};
  };
  auto start = [&](Node& node, const std::string& host) {
    ASSERT_EQ(0, pipe(node.ready));
    ASSERT_EQ(0, pipe(node.go));
    node.pid = fork();
    ASSERT_GE(node.pid, 0);
    if (node.pid != 0) return;
    bool typed = false;
    clock_.on_wait = [&] {
      if (typed || !console_.keys.empty()) return;
      typed = true;
      char byte = 'r';
      if (write(node.ready[1], &byte, 1) != 1 || read(node.go[0], &byte, 1) != 1) _exit(20);
      CurrentServices = Services(host);
      console_.Type("Y ");
    };
    // The record itself is saved unchanged: only the services differ.
    const int code = RunWithKeys("bravo\rYX", EditListing);
    _exit(code == -1 && typed ? 0 : 10);
  };
  auto at_question = [](Node& node) {
    char byte;
    return read(node.ready[0], &byte, 1) == 1;
  };
  auto finish = [](Node& node) {
    char byte = 'g';
    EXPECT_EQ(1, write(node.go[1], &byte, 1));
    int status = 0;
    EXPECT_EQ(node.pid, waitpid(node.pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {node.ready[0], node.ready[1], node.go[0], node.go[1]}) close(fd);
  };

  // In turn: the second node chooses the listing after the first saved.
  Node first, second;
  start(first, "first.example.com");
  ASSERT_TRUE(at_question(first));
  finish(first);
  EXPECT_EQ(Services("first.example.com"), At(5).services);
  ResetServicesStore();
  start(second, "second.example.com");
  ASSERT_TRUE(at_question(second));
  finish(second);
  EXPECT_EQ(Services("second.example.com"), At(5).services);

  // At once: both chose the listing as it was; the later save writes nothing.
  ResetServicesStore();
  Node third, fourth;
  start(third, "third.example.com");
  ASSERT_TRUE(at_question(third));
  start(fourth, "fourth.example.com");
  ASSERT_TRUE(at_question(fourth));
  finish(third);
  finish(fourth);
  EXPECT_EQ((ServicesRead{ServicesKnown::kKnown, Services("third.example.com")}), At(5));
  ListingRecord bravo;
  ReadListing(Env.working_folder, 5, bravo);
  EXPECT_EQ("Bravo", bravo.BoardName);
}

// A node killed (SIGKILL) after it wrote a record and before it wrote that record's services.
TEST_F(ServicesSaveTest, ANodeKilledBetweenRecordAndServicesLeavesNoWrongServices) {
  WriteDatabase(
      With({Numbered("Alpha", "0001"), Numbered("Bravo", "0002"), Numbered("Charlie", "0003")}));
  ListingRecord bravo;
  ReadListing(Env.working_folder, 5, bravo);
  ASSERT_TRUE(WriteServices(Folder(), bravo, Services("bravo.example.com")));
  auto killed_node = [&](const std::function<void()>& run) {
    ResetServicesStore();
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("BOARDKEEP_TEST_KILL_AT", "services-write", 1);
      run();
      _exit(0);  // not killed: the test fails below
    }
    int status = 0;
    EXPECT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ResetServicesStore();
  };

  // The deletion of Bravo, killed before it forgot the services: nothing shows on the blank.
  killed_node([&] { RunWithKeys("bravo\rY ", DeleteListing); });
  ListingRecord blank;
  ReadListing(Env.working_folder, 5, blank);
  ASSERT_EQ(kStatusDeleted, blank.Status);
  EXPECT_EQ(ServicesKnown::kUnknown, At(5).known);

  // Another board's add takes the slot and is killed before its services: Bravo's never show.
  killed_node([&] { AddWithServices("Delta", "4444", Services("delta.example.com")); });
  ListingRecord delta;
  ReadListing(Env.working_folder, 5, delta);
  ASSERT_EQ("Delta", delta.BoardName);
  EXPECT_EQ((ServicesRead{ServicesKnown::kUnknown, {}}), At(5));
  EXPECT_EQ(ServicesKnown::kUnknown, ReadAllServices(Folder()).For(delta).known);

  // Delta's own save of its services, once it is edited, shows them.
  ASSERT_EQ(-1, EditWithServices("delta", "Delta", Services("delta.example.com")));
  EXPECT_EQ((ServicesRead{ServicesKnown::kKnown, Services("delta.example.com")}), At(5));

  // An edit that renames Delta, killed before its services: the old row no longer matches.
  killed_node([&] { EditWithServices("delta", "Echo", Services("delta.example.com")); });
  ListingRecord echo;
  ReadListing(Env.working_folder, 5, echo);
  ASSERT_EQ("Echo", echo.BoardName);
  EXPECT_EQ(ServicesKnown::kUnknown, At(5).known);
  // The neighbours were never touched.
  EXPECT_EQ(ServicesKnown::kNone, At(4).known);
  EXPECT_EQ(ServicesKnown::kNone, At(6).known);
}

}  // namespace
}  // namespace bk::form_test
