// Data path rules: how paths written in data files and code map to archive names and back.
#include <gtest/gtest.h>

#include <string>

#include "core/DataArchive.h"

namespace {
// One table row holds the data root to set, the input path and the expected results.
// MakeDataRelativePath reuses made for its expected output and leaves normalized null.
struct PathCase {
  const char* root;
  const char* path;
  const char* made;        // MakeDataPath
  const char* normalized;  // NormalizeDataPath of that
};

// Copies DataFolder when constructed and writes it back when destroyed, so pointing the global at
// other roots does not carry over to other tests.
struct RootGuard {
  std::string saved = DataFolder;
  ~RootGuard() { DataFolder = saved; }
};
}  // namespace

// Each row is passed through MakeDataPath and then NormalizeDataPath on that result. The rows show
// "Data/", "data\\", "./Data/" and ".\\Data\\" being replaced by the root, and a path that already
// starts with the root plus a separator being kept. Any other spelling, such as "DATA/" or the
// bare root, gets the root and a slash put in front.
TEST(DataPath, MakeAndNormalize) {
  const PathCase cases[] = {
      {"DataFarvoyage", "seq/_DemoFull_.seq", "DataFarvoyage/seq/_DemoFull_.seq", "DataFarvoyage/seq/_DemoFull_.seq"},
      {"DataFarvoyage", "Data/img/a.png", "DataFarvoyage/img/a.png", "DataFarvoyage/img/a.png"},
      {"DataFarvoyage", "data\\img\\a.png", "DataFarvoyage/img\\a.png", "DataFarvoyage/img/a.png"},
      {"DataFarvoyage", "./Data/img/a.png", "DataFarvoyage/img/a.png", "DataFarvoyage/img/a.png"},
      {"DataFarvoyage", ".\\Data\\img\\a.png", "DataFarvoyage/img\\a.png", "DataFarvoyage/img/a.png"},
      // Lower-case "./data" is not a data-folder prefix; only the leading '.' of the whole is dropped.
      {"DataFarvoyage", "./data/img/a.png", "DataFarvoyage/./data/img/a.png", "DataFarvoyage/./data/img/a.png"},
      {"DataFarvoyage", "DATA/x", "DataFarvoyage/DATA/x", "DataFarvoyage/DATA/x"},
      {"DataFarvoyage", "DataFarvoyage/x.json", "DataFarvoyage/x.json", "DataFarvoyage/x.json"},
      {"DataFarvoyage", "DataFarvoyage\\x.json", "DataFarvoyage\\x.json", "DataFarvoyage/x.json"},
      {"DataFarvoyage", "datafarvoyage/x.json", "DataFarvoyage/datafarvoyage/x.json",
       "DataFarvoyage/datafarvoyage/x.json"},
      {"DataFarvoyage", "DataFarvoyageX/y", "DataFarvoyage/DataFarvoyageX/y", "DataFarvoyage/DataFarvoyageX/y"},
      {"DataFarvoyage", "DataFarvoyage", "DataFarvoyage/DataFarvoyage", "DataFarvoyage/DataFarvoyage"},
      {"DataFarvoyage", "Data", "DataFarvoyage/Data", "DataFarvoyage/Data"},
      {"DataFarvoyage", "./Data", "DataFarvoyage/./Data", "DataFarvoyage/./Data"},
      {"DataFarvoyage", "", "DataFarvoyage/", "DataFarvoyage/"},
      {"DataFarvoyage", "a//b", "DataFarvoyage/a//b", "DataFarvoyage/a/b"},
      {".", "a/b", "./a/b", "/a/b"},
      {".", "./x", "./x", "/x"},
      {"", "Data/x", "Data/x", "Data/x"},
      {"", "", "", ""},
  };
  // Declared before the loop so the saved root comes back once the test ends, even after failed
  // expectations.
  RootGuard guard;
  for (const PathCase& c : cases) {
    DataFolder = c.root;
    std::string made = MakeDataPath(c.path);
    EXPECT_EQ(made, c.made) << "root '" << c.root << "', path '" << c.path << "'";
    // Works in place on the made string. With root ".", the leading dot is dropped, so "./a/b"
    // becomes "/a/b".
    NormalizeDataPath(made);
    EXPECT_EQ(made, c.normalized) << "root '" << c.root << "', path '" << c.path << "'";
  }
}

// The expected values match dropping one leading '.', turning backslashes into slashes and
// collapsing "//" in a single pass. For example, ".\\x\\\\y" gives "/x/y", while "a////b" still
// ends as "a//b".
TEST(DataPath, NormalizeAlone) {
  const std::pair<const char*, const char*> cases[] = {
      {".\\x\\\\y", "/x/y"}, {"a///b", "a//b"}, {"a////b", "a//b"}, {"", ""}, {".", ""},
      {"..a", ".a"},         {"x.\\y", "x./y"},
  };
  for (const auto& [in, out] : cases) {
    std::string s = in;
    NormalizeDataPath(s);
    EXPECT_EQ(s, out) << "'" << in << "'";
  }
}

// Maps paths back to root-relative form by stripping the root plus a separator or a Data or data
// prefix with either slash, and turning backslashes into slashes. Unlike MakeDataPath, lower-case
// "./data/" is stripped here. The bare root and lookalikes such as "DataFarvoyageX" stay
// unchanged.
TEST(DataPath, MakeDataRelativePath) {
  const PathCase cases[] = {
      {"DataFarvoyage", "DataFarvoyage\\img\\a.png", "img/a.png", nullptr},
      {"DataFarvoyage", "DataFarvoyage/x", "x", nullptr},
      {"DataFarvoyage", "./data/x", "x", nullptr},
      {"DataFarvoyage", ".\\Data\\x", "x", nullptr},
      {"DataFarvoyage", "Data\\x", "x", nullptr},
      {"DataFarvoyage", "data/x", "x", nullptr},
      {"DataFarvoyage", "DataFarvoyageX/y", "DataFarvoyageX/y", nullptr},
      {"DataFarvoyage", "DataFarvoyage", "DataFarvoyage", nullptr},
      {"DataFarvoyage", "DATA/x", "DATA/x", nullptr},
      {"DataFarvoyage", "img\\a.png", "img/a.png", nullptr},
      {".", "./a/b", "a/b", nullptr},
      {"", "Data/x", "x", nullptr},
  };
  RootGuard guard;
  for (const PathCase& c : cases) {
    DataFolder = c.root;
    EXPECT_EQ(MakeDataRelativePath(c.path), c.made) << "root '" << c.root << "', path '" << c.path << "'";
  }
}

// The search resumes after the inserted text, so "a" to "ba" yields "baba" instead of looping.
// Likewise, "///" with "//" to "/" gives "//", because the new slash is not searched again.
TEST(DataPath, ReplaceSubstringResumesAfterTheReplacement) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* replacement;
    const char* result;
  };
  // An empty pattern leaves the text unchanged, and an empty replacement deletes every match.
  const Case cases[] = {
      {"///", "//", "/", "//"}, {"a.b.c", ".", "::", "a::b::c"}, {"aa", "a", "ba", "baba"},
      {"abc", "", "x", "abc"},  {"abab", "ab", "", ""},          {"xyz", "q", "r", "xyz"},
  };
  for (const Case& c : cases) {
    std::string s = c.text;
    ReplaceSubstring(s, c.pattern, c.replacement);
    EXPECT_EQ(s, c.result) << "'" << c.text << "' '" << c.pattern << "' -> '" << c.replacement << "'";
  }
}

// Checks only the shape of the archive password, never its content.
TEST(DataPath, PasswordIsOneSentenceOf39Characters) {
  const std::string password = kDataArchivePassword;
  EXPECT_EQ(password.size(), 39u);
  EXPECT_EQ(password.back(), '.');
  EXPECT_EQ(password.find('.'), password.size() - 1);  // one sentence
  EXPECT_EQ(password.find('"'), std::string::npos);    // the build reads it between quotes
}
