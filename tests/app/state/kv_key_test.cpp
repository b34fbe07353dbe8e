/*
 * Checks which keys the store accepts and how they are matched. A table runs validate_kv_key over
 * keys with their exact error text, then a store in memory shows that kv_get reports a malformed
 * key as an error but answers a valid key without an entry with an empty optional. Validation
 * ignores white space around a key while storage keeps it, so the padded and the bare spelling are
 * two different keys.
 */
#include <gtest/gtest.h>

#include "app/state/kv_store.h"

namespace vy::app {
namespace {

struct KeyCase {
  const char* name;
  std::string key;
  const char* error;  // nullptr when the key is valid
};

TEST(KvKeyTest, ValidationTable) {
  // Length is measured before trimming: one space, 127 letters and one space make 129 bytes and
  // are refused, though the trimmed 127 would pass.
  const std::vector<KeyCase> cases = {
      {"dotted key with version", "ide.chat.threads.v1", nullptr},
      {"every allowed punctuation", "a.b_c:d-e", nullptr},
      {"digits and capitals", "ABC.xyz.019", nullptr},
      {"exactly 128 bytes", std::string(128, 'k'), nullptr},
      {"129 bytes", std::string(129, 'k'), "key too long"},
      {"129 bytes with spaces counts the spaces", " " + std::string(127, 'k') + " ",
       "key too long"},
      {"empty", "", "key empty"},
      {"only spaces", "    ", "key empty"},
      {"only tabs and line feeds", "\t\n\r", "key empty"},
      {"space between words", "ide ui", "key contains invalid characters"},
      {"Cyrillic letter", "ide.\xD1\x82\xD0\xB5\xD0\xBC\xD0\xB0",
       "key contains invalid characters"},
      {"slash", "ide/ui", "key contains invalid characters"},
      {"NUL byte", std::string("ide\0ui", 6), "key contains invalid characters"},
      {"leading and trailing spaces are trimmed for the check", "  ide.ui.theme  ", nullptr},
      {"no-break space around a key is white space", "\xC2\xA0ide.ui\xC2\xA0", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Status status = validate_kv_key(c.key);
    if (c.error == nullptr) {
      EXPECT_TRUE(status) << status.error().message();
    } else {
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error().message(), c.error);
    }
  }
}

TEST(KvKeyTest, KeysAreStoredAndLookedUpByExactBytes) {
  KvStore store;
  store.entries[" padded.key "] = "with spaces";
  EXPECT_EQ(kv_get(store, " padded.key ").value(), "with spaces");
  EXPECT_EQ(kv_get(store, "padded.key").value(), std::nullopt);

  auto invalid = kv_get(store, "bad key");
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().message(), "key contains invalid characters");
}

}  // namespace
}  // namespace vy::app
