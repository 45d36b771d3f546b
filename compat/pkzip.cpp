// Stand-in for PKZIP: "pkzip -ex bbslist bkeep.lst" becomes "zip -9 bbslist.zip Bkeep.Lst", the
// files found without regard to letter case, the archive named as PKZIP names it.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "compat/dos_names.h"

namespace {

using bk::compat::SameIgnoringCase;

// PKZIP options and their zip equivalents (nullptr: zip does that anyway). -ex is maximum
// compression; PKZIP stores no folder names unless asked, hence zip's -j throughout.
struct Option {
  const char* pkzip;
  const char* zip;
};
constexpr Option kOptions[] = {
    {"-a", nullptr}, {"-ex", "-9"}, {"-en", "-6"}, {"-ef", "-3"}, {"-es", "-1"},
    {"-e0", "-0"},   {"-m", "-m"},  {"-u", "-u"},  {"-f", "-f"},
};

void Complain(const std::string& text) {
  if (bk::compat::ErrorsGoToTheLine()) return;
  std::fprintf(stderr, "pkzip: %s\n", text.c_str());
}

const Option* FindOption(std::string_view word) {
  for (const Option& o : kOptions) {
    if (SameIgnoringCase(word, o.pkzip)) return &o;
  }
  return nullptr;
}

// PKZIP adds .ZIP to an archive name without an extension.
std::string ArchiveName(const std::string& given) {
  const size_t cut = given.find_last_of("\\/:");
  const std::string_view last =
      std::string_view(given).substr(cut == std::string::npos ? 0 : cut + 1);
  return last.find('.') == std::string_view::npos ? given + ".zip" : given;
}

// A file argument zip cannot take for an option.
std::string AsFileArgument(const std::string& path) {
  return !path.empty() && path[0] == '-' ? "./" + path : path;
}

}  // namespace

int main(int argc, char** argv) {
  // -q: zip's report would otherwise reach the caller's line.
  std::vector<std::string> args = {"-q", "-j"};
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word.size() > 1 && word[0] == '-') {
      const Option* option = FindOption(word);
      if (option == nullptr) {
        Complain("unknown option " + word);
        return 16;  // PKZIP's bad-command-line level
      }
      if (option->zip != nullptr) args.emplace_back(option->zip);
    } else {
      names.push_back(word);
    }
  }
  if (names.size() < 2) {
    Complain("usage: pkzip [options] zipfile file ...");
    return 16;
  }
  const std::string zip = bk::compat::FindOnPath("zip");
  if (zip.empty()) {
    Complain("zip is not on the PATH");
    return 127;
  }
  args.push_back(AsFileArgument(bk::ResolvePath("", ArchiveName(names[0]))));
  for (size_t i = 1; i < names.size(); ++i) {
    args.push_back(AsFileArgument(bk::ResolvePath("", names[i])));
  }
  return bk::compat::RunAndWait(zip, args, "");
}
