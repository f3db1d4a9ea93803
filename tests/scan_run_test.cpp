// Whole runs of the program over nodelists: which lines start and end the
// operator's section, what each line of the section turns into, and where
// the scan stops.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion_fixture.h"

namespace testing_support {
namespace {

constexpr char kHub[] = "Administrative node (Hub), skipping    ";
constexpr char kPrivate[] = "Private node dedected, skipping        ";
constexpr char kHold[] = "Hold node found, skipping              ";
constexpr char kDown[] = "Down node found, skipping              ";
constexpr char kDuplicate[] = "Duplicate entry, skipping";

constexpr char kHeading[] =
    ";A FidoNet Nodelist for Friday, April 9, 1993 -- Day number 099 : 31337\n"
    ";\n"
    "Zone,2,Europe,Brussels,Zone_Coordinator,32-2-1000,9600,CM,XA\n"
    "Region,24,Germany,Berlin,Region_Coordinator,49-30-1000,9600,CM\n"
    "Host,511,Net_511,Augsburg,Net_Coordinator,49-821-1000,9600,CM\n"
    ",1,Augsburg_One,Augsburg,Sam_Doe,49-821-1001,9600,CM\n";

struct ExpectedRecord {
  std::string name;
  std::string sysop;
  std::string phone;
  unsigned baud;
  std::string hours;
  std::string address;
  std::string comment;
};

void ExpectRecords(const Board& board, const std::vector<ExpectedRecord>& expected) {
  std::vector<std::string> records = board.Records();
  ASSERT_EQ(board.ListBytes().size(), expected.size() * Board::kRecordSize);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i) + " " + expected[i].name);
    const std::string& record = records[i];
    EXPECT_EQ(FieldAt(record, 0), expected[i].name);
    EXPECT_EQ(FieldAt(record, 41), expected[i].sysop);
    EXPECT_EQ(FieldAt(record, 77), expected[i].phone);
    EXPECT_EQ(static_cast<unsigned char>(record[93]) | static_cast<unsigned char>(record[94]) << 8,
              static_cast<int>(expected[i].baud));
    EXPECT_EQ(FieldAt(record, 95), expected[i].hours);
    EXPECT_EQ(FieldAt(record, 107), expected[i].address);
    EXPECT_EQ(FieldAt(record, 123), "varnholt?");
    EXPECT_EQ(FieldAt(record, 134), expected[i].comment);
  }
}

// Every kind of line the section of net 512 can hold, and what the run
// makes of it: a record with the fields it lists, or its skip line.
TEST(ScanRun, EachLineOfTheSectionGivesItsFieldsAndOutcome) {
  Board board("MYNET 512\n", std::string(kHeading) +
                                 "Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n"
                                 ",5,Alpha_Point_BBS,Munich,John_Doe,49-89-123456,9600,CM,XA,V32B\n"
                                 "Hub,100,Hub_Alpha,Munich,Jane_Roe,49-89-1111,9600,CM\n"
                                 "Pvt,7,Beta_BBS,Bonn,Max_Roe,-Unpublished-,300\n"
                                 ",8,Gamma_BBS,Bonn,Ann_Doe,49-228-555,2400\n"
                                 ";S Net 512 news\n"
                                 "Host,513,Net_513,Bonn,Max_Roe,49-228-1000,9600,CM\n"
                                 "hub,101,Hub_Beta,Bonn,Ann_Doe,49-228-2000,9600,CM\n"
                                 "Hold,9,Delta_BBS,Bonn,Eva_Roe,49-228-777,2400,XA\n"
                                 "Down,11,Epsilon_BBS,Bonn,Tom_Roe,49-228-888,9600,CM\n"
                                 ",12,Zeta_BBS,Munich,Ute_Roe,49-89-12, 14400,XX,HST,MO\n"
                                 ";\n"
                                 ",13,After_The_End,Munich,Nobody,49-89-999,9600,CM\n");
  Outcome outcome = board.Run();
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(ScanLines(outcome), ScanOutput({kHub, kPrivate, kHold, kDown}, 5));
  ExpectRecords(
      board,
      {
          {"Alpha Point BBS", "John Doe", "49-89-123456", 9600, "24 hrs.", "2:512/5", "V32 V32B "},
          {"Gamma BBS", "Ann Doe", "49-228-555", 0, "=NOT= 24h.", "2:512/8", ""},
          // The comment line holds no node and is passed over.
          // Keyword lines shift every field by one place.
          {"513", "Bonn", "Max_Roe", 0, "24 hrs.", "2:512/ost", ""},
          {"101", "Bonn", "Ann_Doe", 0, "24 hrs.", "2:512/ub", ""},
          // Blanks before the baud are skipped.
          {"Zeta BBS", "Ute Roe", "49-89-12", 14400, "=NOT= 24h.", "2:512/12", "HST =NO= BBSoffers Freq"},
      });
}

struct SearchCase {
  std::string what;
  std::string my_net;
  std::string nodelist_text;
  std::vector<std::string> names;  // the records added, in order
  int exit_code = 0;               // kNetNotFoundExitCode when the net is not found
};

TEST(ScanRun, WhereTheSectionStartsAndEnds) {
  const std::string kNode1 = ",1,First_BBS,Munich,Sysop_One,49-89-1,9600,CM\n";
  const std::string kNode2 = ",2,Second_BBS,Munich,Sysop_Two,49-89-2,9600,CM\n";
  const std::string kHost = "Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n";
  const std::vector<SearchCase> cases = {
      {"Host line of the net",
       "512",
       kHeading + kHost + kNode1 + kNode2 + ";\n",
       {"First BBS", "Second BBS"}},
      {"Zone 1 before the net",
       "512",
       "Zone,1,North_America,Somewhere,Coordinator,1-555-1000,9600,CM\n" + kHost + kNode1 + ";\n",
       {},
       kNetNotFoundExitCode},
      {"Zone 10 before the net",
       "512",
       "Zone,10,Other_Zone,Somewhere,Coordinator,1-555-1000,9600,CM\n" + kHost + kNode1 + ";\n",
       {},
       kNetNotFoundExitCode},
      {"Zone 2 before the net",
       "512",
       "Zone,2,Europe,Brussels,Coordinator,32-2-1000,9600,CM\n" + kHost + kNode1 + ";\n",
       {"First BBS"}},
      // Inside the section a Zone line is a node line like any other.
      {"Zone 1 inside the section",
       "512",
       kHost + kNode1 + "Zone,1,North_America,Somewhere,Coordinator,1-555-1000,9600,CM\n" + kNode2,
       {"First BBS", "1", "Second BBS"}},
      // Host,5120 begins with the same eight characters; the first such
      // line starts the section, and the later Host line of 512 is a node
      // line of it.
      {"Host line of net 5120 first",
       "512",
       "Host,5120,Net_5120,Munich,Joe_Roe,49-89-5000,9600,CM\n" + kNode1 + kHost + kNode2,
       {"First BBS", "512", "Second BBS"}},
      {"four-character net",
       "2410",
       "Host,2410,Net_2410,Berlin,Sam_Roe,49-30-1000,9600,CM\n" + kNode1 + ";\n",
       {},
       kNetNotFoundExitCode},
      {"two-character net",
       "24",
       "Host,24,Net_24,Berlin,Sam_Roe,49-30-1000,9600,CM\n" + kNode1 + ";\n",
       {},
       kNetNotFoundExitCode},
      {"no net configured",
       "",
       "Host,,Net,Berlin,Sam_Roe,49-30-1000,9600,CM\n" + kNode1 + ";\n",
       {},
       kNetNotFoundExitCode},
      {"no Host line of the net",
       "512",
       "Host,513,Net_513,Bonn,Max_Roe,49-228-1000,9600,CM\n" + kNode1 + ";\n",
       {},
       kNetNotFoundExitCode},
      {"Host line is the last line", "512", kHeading + kHost, {}},
      {"nodelist ends inside the section", "512", kHost + kNode1 + kNode2, {"First BBS", "Second BBS"}},
      // Lines of other nets after the operator's: node lines until the ";".
      {"the net's section runs on to the next net",
       "512",
       kHost + kNode1 + "Host,513,Net_513,Bonn,Max_Roe,49-228-1000,9600,CM\n" + kNode2 + ";\n" +
           ",3,Third_BBS,Munich,Sysop_Three,49-89-3,9600,CM\n",
       {"First BBS", "513", "Second BBS"}},
      // An empty line and a comment hold no node: passed over, with no
      // record and no console line.
      {"blank line in the section",
       "512",
       kHost + kNode1 + "\n" + kNode2 + ";\n",
       {"First BBS", "Second BBS"}},
      {"comments in the section",
       "512",
       kHost + ";S Net news\n" + kNode1 + ";\t\n;;\n" + kNode2 + ";\n",
       {"First BBS", "Second BBS"}},
      // Two comments would have been two empty records with the same
      // empty phone number, a duplicate that ended the scan.
      {"two comments do not end the scan",
       "512",
       kHost + ";A\n" + kNode1 + ";B\n" + kNode2 + ";\n",
       {"First BBS", "Second BBS"}},
      // A line of blanks is no empty line: it stays a node line.
      {"line of blanks in the section",
       "512",
       kHost + kNode1 + "  \n" + kNode2 + ";\n",
       {"First BBS", "", "Second BBS"}},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.what);
    Board board(c.my_net.empty() ? "" : "MYNET " + c.my_net + "\n", c.nodelist_text);
    Outcome outcome = board.Run();
    EXPECT_EQ(outcome.exit_code, c.exit_code);
    EXPECT_EQ(ScanLines(outcome), ScanOutput({}, static_cast<std::int64_t>(c.names.size())));
    EXPECT_EQ(Names(board), c.names);
  }
}

TEST(ScanRun, TheNodelistTextEndsAtCtrlZOrItsLastLine) {
  struct Case {
    std::string what;
    std::string bytes;
    std::vector<std::string> names;
  };
  const std::string kHost = "Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\r\n";
  const std::vector<Case> cases = {
      {"Ctrl-Z ends the text",
       kHost + ",1,First,M,S,1,9600,CM\r\n\x1A,2,Second,M,S,2,9600,CM\r\n",
       {"First"}},
      {"last line without line end",
       kHost + ",1,First,M,S,1,9600,CM\r\n,2,Second,M,S,2,9600,CM",
       {"First", "Second"}},
      // CR LF, CR alone and LF alone each end a line, in any mix.
      {"LF alone ends a line",
       kHost + ",1,First,M,S,1,9600,CM\n,2,Second,M,S,2,9600,CM\n",
       {"First", "Second"}},
      {"LF CR is two line ends, the empty line between is passed over",
       kHost + ",1,First,M,S,1,9600,CM\n\r,2,Second,M,S,2,9600,CM\r\n,3,Third,M,S,3,9600,CM\r",
       {"First", "Second", "Third"}},
      {"CR alone ends a line",
       kHost + ",1,First,M,S,1,9600,CM\r,2,Second,M,S,2,9600,CM\r",
       {"First", "Second"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board("MYNET 512\n", "");
    board.WriteNodelistBytes(c.bytes);
    Outcome outcome = board.Run();
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(Names(board), c.names);
  }
}

TEST(ScanRun, ALongLineKeepsItsFirst255Characters) {
  // The flags are what is left of the line: cut with the line.
  std::string line = ",1,Long_Flags_BBS,Munich,Sysop,49-89-1,9600,CM," + std::string(300, 'X');
  Board board("MYNET 512\n", "Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n" + line +
                                 "\n,2,Next_BBS,Munich,Sysop,49-89-2,9600,CM\n;\n");
  Outcome outcome = board.Run();
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(Names(board), (std::vector<std::string>{"Long Flags BBS", "Next BBS"}));
  // The cut line holds "XX": the comment tells of file requests.
  EXPECT_EQ(FieldAt(board.Records()[0], 134), "offers Freq");
}

TEST(ScanRun, ADuplicatePhoneEndsTheScan) {
  struct Case {
    std::string what;
    std::vector<std::string> existing;  // phones of the list's records
    std::string section;
    std::vector<std::string> between;  // console lines of the scan
    std::vector<std::string> names;    // names of the records added
  };
  const std::vector<Case> cases = {
      {"second node already listed",
       {"49-30-1", "49-89-2", "49-40-1"},
       ",1,First_BBS,Munich,Sysop_One,49-89-1,9600,CM\n"
       ",2,Second_BBS,Munich,Sysop_Two,49-89-2,9600,CM\n"
       ",3,Third_BBS,Munich,Sysop_Three,49-89-3,9600,CM\n",
       {kDuplicate},
       {"First BBS"}},
      {"first node already listed",
       {"49-89-1"},
       ",1,First_BBS,Munich,Sysop_One,49-89-1,9600,CM\n"
       ",2,Second_BBS,Munich,Sysop_Two,49-89-2,9600,CM\n",
       {kDuplicate},
       {}},
      // The duplicate test comes before the skip tests, on the shifted phone
      // field of a keyword line.
      {"private node whose shifted phone is listed",
       {"Max_Roe"},
       "Hub,100,Hub_Alpha,Munich,Jane_Roe,49-89-1111,9600,CM\n"
       "Pvt,7,Beta_BBS,Bonn,Max_Roe,-Unpublished-,300\n"
       ",2,Second_BBS,Munich,Sysop_Two,49-89-2,9600,CM\n",
       {kHub, kDuplicate},
       {}},
      // Only exact numbers match.
      {"other separators are another number",
       {"49 89 1", "49-89-01", "49-89-1 "},
       ",1,First_BBS,Munich,Sysop_One,49-89-1,9600,CM\n;\n",
       {},
       {"First BBS"}},
      // Systems added in the run are listed as well.
      {"two nodes with one phone in the section",
       {},
       ",1,First_BBS,Munich,Sysop_One,49-89-1,9600,CM\n"
       ",2,Second_BBS,Munich,Sysop_Two,49-89-1,9600,CM\n"
       ",3,Third_BBS,Munich,Sysop_Three,49-89-3,9600,CM\n",
       {kDuplicate},
       {"First BBS"}},
      // The list holds the first 15 characters of a long number; a later
      // line with the same 18 characters, or with other characters after the
      // 15th, is the same system.
      {"long phone number cut and found later",
       {},
       ",1,First_BBS,Munich,Sysop_One,49-6151-123456789,9600,CM\n"
       ",2,Second_BBS,Munich,Sysop_Two,49-6151-1234567,9600,CM\n",
       {kDuplicate},
       {"First BBS"}},
      {"long phone number found with another tail",
       {},
       ",1,First_BBS,Munich,Sysop_One,49-6151-123456789,9600,CM\n"
       ",2,Second_BBS,Munich,Sysop_Two,49-6151-1234567XYZ,9600,CM\n",
       {kDuplicate},
       {"First BBS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> records;
    for (const std::string& phone : c.existing) {
      records.push_back(ListRecordBytes("Listed", "Someone", phone, 0x20));
    }
    Board board("MYNET 512\n", "Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n" + c.section, records);
    Outcome outcome = board.Run();
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(ScanLines(outcome),
              ScanOutput(c.between, static_cast<std::int64_t>(c.existing.size() + c.names.size())));
    std::vector<std::string> names = Names(board);
    ASSERT_EQ(names.size(), c.existing.size() + c.names.size());
    EXPECT_EQ(
        std::vector<std::string>(names.begin() + static_cast<std::ptrdiff_t>(c.existing.size()), names.end()),
        c.names);
  }
}

TEST(ScanRun, PhoneCutTo15IsStoredThatWay) {
  Board board("MYNET 512\n",
              "Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n"
              ",1,First_BBS,Munich,Sysop_One,49-6151-123456789,9600,CM\n;\n");
  ASSERT_EQ(board.Run().exit_code, 0);
  ASSERT_EQ(board.Records().size(), 1u);
  EXPECT_EQ(FieldAt(board.Records()[0], 77), "49-6151-1234567");
}

TEST(ScanRun, ASecondRunOverTheSameNodelistAddsNothing) {
  Board board("MYNET 512\n", std::string(kHeading) +
                                 "Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n"
                                 ",1,First_BBS,Munich,Sysop_One,49-89-1,9600,CM\n"
                                 ",2,Second_BBS,Munich,Sysop_Two,49-89-2,9600,CM\n;\n");
  ASSERT_EQ(board.Run().exit_code, 0);
  std::string after_first = board.ListBytes();
  ASSERT_EQ(after_first.size(), 2 * Board::kRecordSize);

  Outcome second = board.Run();
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(ScanLines(second), ScanOutput({kDuplicate}, 2));
  EXPECT_EQ(board.ListBytes(), after_first);
}

TEST(ScanRun, NodelistOnTheStandardInput) {
  // Neither NODELIST nor NODEPATH configured: the nodelist comes from the
  // standard input.
  Board board("MYNET 512\n", "");
  WriteFile(board.dir() / "darudazo.cfg", Dos("MYNET 512\n"));
  Outcome outcome = board.Run(Dos("Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n"
                                  ",1,First_BBS,Munich,Sysop_One,49-89-1,9600,CM\n;\n") +
                              '\x1A');
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(ScanLines(outcome), ScanOutput({}, 1));
  EXPECT_EQ(Names(board), std::vector<std::string>{"First BBS"});
}

}  // namespace
}  // namespace testing_support
