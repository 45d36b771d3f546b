// The checks a listing's Internet services pass before they are kept.
#include "door/data/listing_services.h"

#include <gtest/gtest.h>

#include <string>

namespace bk {
namespace {

// Runs the checks on a listing's hosts, ports, web and email addresses over tables of texts with
// the verdict expected for each. A case is judged twice, by the yes-or-no function and by the one
// that words the problem, whose answer must be empty just when the value is accepted, so the two
// cannot drift apart. The last test turns to the whole record, where the text fields decide
// emptiness and one bad part spoils validity.
TEST(ListingServicesTest, HostsAreNamesOrAddressesAndNothingElse) {
  // The length 8 given for the text with a NUL in it keeps all its bytes; built from the literal
  // alone it would end at "bbs" and test another host.
  const std::pair<std::string, bool> cases[] = {
      {"bbs.example.com", true},
      {"BBS.Example.COM", true},
      {"localhost", true},
      {"my-bbs.example.org.", true},  // a final dot
      {"a1.b2", true},
      {"192.168.0.1", true},
      {"8.8.8.8", true},
      {"::1", true},
      {"2001:db8::17", true},
      {"[2001:db8::17]", true},
      {std::string(63, 'a') + ".com", true},
      {"", false},
      {std::string(64, 'a') + ".com", false},   // a label past 63
      {std::string(250, 'a') + ".com", false},  // past 253 in all
      {"-bbs.example.com", false},
      {"bbs-.example.com", false},
      {"bbs..example.com", false},
      {"bbs example.com", false},
      {"bbs_board.com", false},
      {"bbs.example.com:23", false},  // the port has a prompt of its own
      {"300.1.1.1", false},
      {"1.2.3", false},
      {"2001:db8::17::1", false},
      {"[2001:db8::17", false},
      {"bbs\x1b[2J.com", false},
      {std::string("bbs\0.com", 8), false},
      {"b\xe9.com", false},
      {"http://bbs.example.com", false},
  };
  for (const auto& [host, valid] : cases) {
    EXPECT_EQ(valid, ValidServiceHost(host)) << host;
    EXPECT_EQ(valid, HostProblem(host).empty()) << host;
  }
  // The loop asks only whether a problem is reported, so one wording is pinned here.
  EXPECT_EQ("A host name has no blanks.", HostProblem("bbs example.com"));
}

TEST(ListingServicesTest, PortsRunFromOneTo65535) {
  // The values are ints so that numbers past 16 bits arrive whole: cut to 16 bits, 100000 would
  // become 34464 and pass.
  const std::pair<int, bool> cases[] = {{1, true},    {23, true},     {65535, true},  {0, false},
                                        {-23, false}, {65536, false}, {100000, false}};
  for (const auto& [port, valid] : cases) {
    EXPECT_EQ(valid, ValidServicePort(port)) << port;
    EXPECT_EQ(valid, PortProblem(port).empty()) << port;
  }
}

TEST(ListingServicesTest, WebAddressesAreHttpOrHttpsToAValidHost) {
  // A port may be left out, but a colon with nothing after it is refused. Letter case in the
  // scheme does not matter, and a bare IPv6 host, valid in a host field, fails here.
  const std::pair<std::string, bool> cases[] = {
      {"http://bbs.example.com", true},
      {"https://bbs.example.com/", true},
      {"HTTPS://bbs.example.com:8443/path/to?x=1#top", true},
      {"http://192.0.2.5:80", true},
      {"http://[2001:db8::1]:8080/", true},
      {"http://bbs.example.com?q", true},
      {"", false},
      {"bbs.example.com", false},
      {"ftp://bbs.example.com", false},
      {"telnet://bbs.example.com", false},
      {"http://", false},
      {"http:///path", false},
      {"http://bbs.example.com:0/", false},
      {"http://bbs.example.com:65536", false},
      {"http://bbs.example.com:/", false},
      {"http://bbs.example.com:8a/", false},
      {"http://user:pw@bbs.example.com/", false},
      {"http://2001:db8::1/", false},  // an IPv6 host needs brackets here
      {"http://bbs.example.com/a b", false},
      {"http://bbs.example.com/\x07", false},
      {"http://bbs.example.com/\x7f", false},
  };
  for (const auto& [address, valid] : cases) {
    EXPECT_EQ(valid, ValidWebAddress(address)) << address;
    EXPECT_EQ(valid, WebProblem(address).empty()) << address;
  }
}

TEST(ListingServicesTest, EmailHasOneAtAndAHostAfterIt) {
  const std::pair<std::string, bool> cases[] = {
      {"sysop@bbs.example.com", true},
      {"first.last+bbs@example.org", true},
      {"", false},
      {"sysop", false},
      {"@bbs.example.com", false},
      {"sysop@", false},
      {"sy@sop@bbs.example.com", false},
      {"sy sop@bbs.example.com", false},
      {"sysop@bbs example.com", false},
      {"sysop@bbs.example.com\r", false},
      {"sysop@-bad-.com", false},
  };
  for (const auto& [address, valid] : cases) {
    EXPECT_EQ(valid, ValidEmail(address)) << address;
    EXPECT_EQ(valid, EmailProblem(address).empty()) << address;
  }
}

TEST(ListingServicesTest, EmptyMeansNoTextWhateverThePorts) {
  ListingServices s;
  EXPECT_TRUE(s.Empty());
  EXPECT_EQ(23, s.telnet_port);
  EXPECT_EQ(22, s.ssh_port);
  EXPECT_EQ(513, s.rlogin_port);
  s.ssh_port = 2222;
  EXPECT_TRUE(s.Empty());
  EXPECT_TRUE(ValidServices(s));
  // Each text field in turn is set alone in a fresh record, so a field that Empty forgot would
  // show up.
  for (std::string ListingServices::*field :
       {&ListingServices::telnet_host, &ListingServices::ssh_host, &ListingServices::rlogin_host,
        &ListingServices::web, &ListingServices::email}) {
    ListingServices one;
    one.*field = "x";
    EXPECT_FALSE(one.Empty());
  }
  // A whole record is valid only when every part is.
  ListingServices whole{
      "bbs.example.com",      2323, "bbs.example.com", 22, "", 513, "https://bbs.example.com/",
      "sysop@bbs.example.com"};
  EXPECT_TRUE(ValidServices(whole));
  // The rlogin host is empty here, yet its port still counts: 0 makes the record invalid.
  whole.rlogin_port = 0;
  EXPECT_FALSE(ValidServices(whole));
  // With the port put back, the failure below can come only from the email.
  whole.rlogin_port = 513;
  whole.email = "sysop";
  EXPECT_FALSE(ValidServices(whole));
}

}  // namespace
}  // namespace bk
