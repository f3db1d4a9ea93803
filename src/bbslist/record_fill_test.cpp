/*
 * Checks how a node's flags text, names and numbers end up in a list record. The tests build a
 * node with Node, run FillRecord on a record whose starting bytes are chosen by the test, and read
 * the fields back with GetField or byte by byte. FlagLettersOf is compared separately with plain
 * searches on random text, since the hours, the comment and the returned flags all follow from
 * what it finds. No state passes from one test to the next.
 */
#include "bbslist/record_fill.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace bbslist {
namespace {

// Phone, address and baud rate are the same for each node, so a test varies just the names and
// flags it passes; one that needs other values overwrites the members afterwards.
shared::NodeEntry Node(std::string name, std::string sysop, std::string flags) {
  shared::NodeEntry node;
  node.system_name = std::move(name);
  node.sysop_name = std::move(sysop);
  node.phone_number = "49-89-123456";
  node.node_address = "2:512/5";
  node.baud_rate = 9600;
  node.flags_text = std::move(flags);
  return node;
}

TEST(FillRecord, FlagsGiveHoursCommentAndListing) {
  struct Case {
    std::string flags_text;
    std::string hours;
    std::string comment;
    bool is_non_cm;
    bool is_mail_only;
  };
  // The comment's pieces come in the order FillRecord appends them, not in the order of the flags:
  // "XX,HST,MO" gives HST, then the mail-only text, then the request text. V32B also sets v32, so
  // it yields both "V32 " and "V32B ". The texts are joined as they stand, which is why "=NO= BBS"
  // runs straight into "offers Freq".
  const std::vector<Case> cases = {
      {"CM,XA,V32B,V42B", "24 hrs.", "V32 V32B ", false, false},
      {"XX,HST,MO", "=NOT= 24h.", "HST =NO= BBSoffers Freq", true, true},
      {"", "=NOT= 24h.", "", true, false},
      {"MO,XR", "=NOT= 24h.", "=NO= BBSoffers Freq", true, true},
      {"CM,V32", "24 hrs.", "V32 ", false, false},
      {"CM,XX,XR", "24 hrs.", "offers Freq", false, false},
      {"CM,HST,V32B,XR", "24 hrs.", "V32 V32B HST offers Freq", false, false},
      // The tests look for the letters anywhere, with the case as written.
      {"cm,mo,v32b,hst,xx", "=NOT= 24h.", "", true, false},
      {"XCM,MOX", "24 hrs.", "=NO= BBS", false, true},
      {"V32b", "=NOT= 24h.", "V32 ", true, false},
      {"9600,CM", "24 hrs.", "", false, false},
  };
  shared::Settings settings = shared::DefaultSettings();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags_text);
    shared::BbsListRecord record{};
    const shared::ListingFlags filled = FillRecord(Node("A", "B", c.flags_text), settings, record);
    EXPECT_EQ(shared::GetField(record, shared::kHours), c.hours);
    EXPECT_EQ(shared::GetField(record, shared::kComment), c.comment);
    // FillRecord's return value and ListingFlagsOf must agree, as a caller may get a node's flags
    // either way.
    for (const shared::ListingFlags& flags : {filled, ListingFlagsOf(c.flags_text)}) {
      EXPECT_EQ(flags.is_non_cm, c.is_non_cm);
      EXPECT_EQ(flags.is_mail_only, c.is_mail_only);
    }
  }
}

// The one pass over the flags text finds each group of letters exactly
// where a search for it finds it: in random texts of the letters that make
// them up, so that they overlap, sit at the text's end and come cut short.
TEST(FlagLettersOf, FindsWhatASearchForEachFinds) {
  // A fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(2612);
  const std::string alphabet = "CMOXRHSTV32Bb,m";
  for (int round = 0; round < 20000; ++round) {
    // Lengths run from 0 to 11, so empty and one-character texts, where the scan has no pair of
    // letters to look at, come up too.
    std::string text(random() % 12, ' ');
    for (char& c : text) {
      c = alphabet[random() % alphabet.size()];
    }
    SCOPED_TRACE(text);
    auto has = [&text](std::string_view letters) { return text.find(letters) != std::string::npos; };
    const FlagLetters found = FlagLettersOf(text);
    ASSERT_EQ(found.cm, has("CM"));
    ASSERT_EQ(found.mo, has("MO"));
    ASSERT_EQ(found.v32, has("V32"));
    ASSERT_EQ(found.v32b, has("V32B"));
    ASSERT_EQ(found.hst, has("HST"));
    ASSERT_EQ(found.freq, has("XX") || has("XR"));
  }
}

TEST(FillRecord, FieldsAtTheirPlaces) {
  shared::BbsListRecord record{};
  FillRecord(Node("Alpha_Point_BBS", "John_Doe", "CM,XA,V32B"), shared::DefaultSettings(), record);
  EXPECT_EQ(shared::GetField(record, shared::kName), "Alpha Point BBS");
  EXPECT_EQ(shared::GetField(record, shared::kSysop), "John Doe");
  EXPECT_EQ(shared::GetField(record, shared::kPhone), "49-89-123456");
  // 9600 is 0x2580, stored low byte first: 0x80, then 0x25.
  EXPECT_EQ(record[shared::kBaudOffset], 0x80);
  EXPECT_EQ(record[shared::kBaudOffset + 1], 0x25);
  EXPECT_EQ(shared::GetField(record, shared::kAddress), "2:512/5");
  EXPECT_EQ(shared::GetField(record, shared::kSoftware), "varnholt?");
}

TEST(FillRecord, LongTextsAreCutToTheirFields) {
  shared::Settings settings = shared::DefaultSettings();
  // The hours field keeps 11 characters, so the last two are lost.
  settings.cm_text = "Always online";  // 13 characters
  settings.mail_only_text = std::string(40, 'M');
  settings.freq_text = std::string(40, 'F');
  // The name is cut to 40 before underscores become blanks, so this one must leave no trace. The
  // sysop's underscore is character 35, the last one its field keeps, and so it does turn into a
  // blank.
  std::string name = std::string(41, 'N') + "_" + "NNN";  // 45, its "_" at position 42
  shared::NodeEntry node = Node(name, std::string(34, 'S') + "_x", "CM,V32B,HST,MO,XX");
  node.phone_number = "49-6151-123456789";  // 17
  node.node_address = "2:512/1234567890123";
  shared::BbsListRecord record{};
  FillRecord(node, settings, record);
  EXPECT_EQ(shared::GetField(record, shared::kName), std::string(40, 'N'));
  EXPECT_EQ(shared::GetField(record, shared::kSysop), std::string(34, 'S') + " ");
  EXPECT_EQ(shared::GetField(record, shared::kPhone), "49-6151-1234567");
  EXPECT_EQ(shared::GetField(record, shared::kHours), "Always onli");
  EXPECT_EQ(shared::GetField(record, shared::kAddress), "2:512/123456789");
  // The modem pieces take 4 + 5 + 4 = 13 characters and the 40 M's bring that to 53, so just 7 of
  // the F's fit into the 60.
  EXPECT_EQ(shared::GetField(record, shared::kComment),
            ("V32 V32B HST " + std::string(40, 'M') + std::string(40, 'F')).substr(0, 60));
}

TEST(FillRecord, BytesTheFieldsDoNotSetKeepTheirContent) {
  // A record read before: every byte 0xA5. The new, shorter texts set only
  // their length bytes and characters.
  shared::BbsListRecord record;
  record.fill(0xA5);
  FillRecord(Node("Ab", "Cd", "CM"), shared::DefaultSettings(), record);
  shared::BbsListRecord expected;
  expected.fill(0xA5);
  shared::SetField(expected, shared::kName, "Ab");
  shared::SetField(expected, shared::kSysop, "Cd");
  shared::SetField(expected, shared::kPhone, "49-89-123456");
  shared::SetBaud(expected, 9600);
  shared::SetField(expected, shared::kHours, "24 hrs.");
  shared::SetField(expected, shared::kAddress, "2:512/5");
  shared::SetField(expected, shared::kSoftware, "varnholt?");
  // An empty comment still writes its length byte, so 0 replaces the 0xA5 there.
  shared::SetField(expected, shared::kComment, "");
  EXPECT_EQ(record, expected);
  // The length byte and "Ab" take offsets 0 to 2 of the field; offset 3 is the first byte left
  // alone.
  EXPECT_EQ(record[shared::kName.offset + 3], 0xA5);
  EXPECT_EQ(record[shared::kRestOffset], 0xA5);
  EXPECT_EQ(record[shared::kRecordSize - 1], 0xA5);
}

TEST(FillRecord, EmptyNodeStoresEmptyFields) {
  shared::BbsListRecord record;
  // With a nonzero fill, a length of 0 below can only come from FillRecord itself.
  record.fill(0x33);
  FillRecord(shared::NodeEntry{}, shared::DefaultSettings(), record);
  // The hours and software fields are left out because they get a text even for an empty node.
  for (shared::StringField field :
       {shared::kName, shared::kSysop, shared::kPhone, shared::kAddress, shared::kComment}) {
    EXPECT_EQ(record[field.offset], 0) << "field at " << field.offset;
  }
  EXPECT_EQ(shared::GetBaud(record), 0);
  // Empty flags hold no "CM", so the hours text is the one for nodes without it.
  EXPECT_EQ(shared::GetField(record, shared::kHours), "=NOT= 24h.");
}

}  // namespace
}  // namespace bbslist
