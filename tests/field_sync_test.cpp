// SPDX-License-Identifier: GPL-3.0-or-later
#include "fields/field_sync.h"

#include <gtest/gtest.h>

#include <functional>

#include "convert/progress.h"
#include "convert/radix.h"
#include "fields/field_table.h"
#include "tests/support/editor_picture.h"
#include "tests/support/field_model.h"
#include "tests/support/field_texts.h"
#include "tests/support/job_runners.h"
#include "tests/support/row_name.h"

namespace {

using fields::FieldModel;

using fields::kBin;
using fields::kDec;
using fields::kHex;
using fields::kOct;

// One user action on the model window, or (kExpect) what the four fields
// must show at that point of a scenario.
struct Step {
  enum Kind { kTabTo, kClick, kClickAt, kType, kPaste, kBackspace, kClear, kExpect } kind;
  int field = 0;
  std::string text;
  std::size_t position = 0;
};
Step TabTo(int field) { return {Step::kTabTo, field, {}, 0}; }
Step Click(int field) { return {Step::kClick, field, {}, 0}; }
Step ClickAt(int field, std::size_t position) { return {Step::kClickAt, field, {}, position}; }
Step Type(std::string keys) { return {Step::kType, 0, std::move(keys), 0}; }
Step Paste(std::string text) { return {Step::kPaste, 0, std::move(text), 0}; }
Step Backspace() { return {Step::kBackspace, 0, {}, 0}; }
// Select the whole text and delete it: one change.
Step Clear() { return {Step::kClear, 0, {}, 0}; }
// The four texts at this point: hexadecimal, decimal, octal, binary.
std::string FourTexts(const std::string& hex, const std::string& dec, const std::string& oct, const std::string& bin) {
  return "hex=" + hex + " dec=" + dec + " oct=" + oct + " bin=" + bin;
}
Step Then(const std::string& hex, const std::string& dec, const std::string& oct, const std::string& bin) {
  return {Step::kExpect, 0, FourTexts(hex, dec, oct, bin), 0};
}

void Perform(FieldModel& model, const Step& step) {
  switch (step.kind) {
    case Step::kTabTo: model.TabTo(step.field); break;
    case Step::kClick: model.Click(step.field); break;
    case Step::kClickAt: model.Click(step.field, step.position); break;
    case Step::kType: model.focused().Type(step.text); break;
    case Step::kPaste: model.focused().Paste(step.text); break;
    case Step::kBackspace: model.focused().Backspace(); break;
    case Step::kClear:
      model.focused().SelectAll();
      model.focused().Delete();
      break;
    case Step::kExpect: break;
  }
}

struct Scenario {
  const char* name;
  std::vector<Step> steps;
  // Expected texts: hexadecimal, decimal, octal, binary.
  std::string hex, dec, oct, bin;
  // Caret in the focused field afterwards.
  std::size_t caret;
};

std::string Texts(const std::array<std::string, 4>& texts) {
  return "hex=" + texts[0] + " dec=" + texts[1] + " oct=" + texts[2] + " bin=" + texts[3];
}

std::string Texts(FieldModel& model) {
  return FourTexts(model.edit(kHex).Text(), model.edit(kDec).Text(), model.edit(kOct).Text(), model.edit(kBin).Text());
}

const std::string k2To64Bin = "1" + std::string(64, '0');

// clang-format off
const Scenario kScenarios[] = {
    {"decimal typed", {Click(kDec), Type("255")}, "FF", "255", "377", "11111111", 3},
    {"hexadecimal lower case enters upper", {Type("ff")}, "FF", "255", "377", "11111111", 2},
    {"octal typed", {Click(kOct), Type("377")}, "FF", "255", "377", "11111111", 3},
    {"binary typed", {Click(kBin), Type("11111111")}, "FF", "255", "377", "11111111", 8},
    {"backspace converts the rest", {Click(kDec), Type("255"), Then("FF", "255", "377", "11111111"), Backspace()},
     "19", "25", "31", "11001", 2},

    {"hexadecimal cleared", {Type("FF"), Clear()}, "", "0", "0", "0", 0},
    {"decimal cleared", {Click(kDec), Type("255"), Clear()}, "0", "", "0", "0", 0},
    {"octal cleared", {Click(kOct), Type("377"), Clear()}, "0", "0", "", "0", 0},
    {"binary cleared", {Click(kBin), Type("101"), Clear()}, "", "0", "", "", 0},

    {"binary leading zeros make zero groups", {Click(kBin), Type("0001")}, "1", "1", "01", "0001", 4},
    {"binary eight digits", {Click(kBin), Type("00000001")}, "01", "1", "001", "00000001", 8},
    {"binary zeros only", {Click(kBin), Type("0000")}, "0", "0", "00", "0000", 4},
    {"binary single zero", {Click(kBin), Type("0")}, "0", "0", "0", "0", 1},
    {"hexadecimal leading zeros stay in the source", {Type("00FF")}, "00FF", "255", "377", "11111111", 4},
    {"decimal leading zeros stay in the source", {Click(kDec), Type("007")}, "7", "007", "7", "111", 3},

    {"paste with spaces", {Click(kDec), Paste("1 000 000")}, "F4240", "1000000", "3641100",
     "11110100001001000000", 7},
    {"paste with 0x prefix", {Paste("0x1f")}, "01F", "31", "37", "11111", 3},
    {"paste with a sign", {Click(kDec), Paste("-42")}, "2A", "42", "52", "101010", 2},
    {"paste with a point", {Click(kDec), Paste("1.5")}, "F", "15", "17", "1111", 2},
    {"paste of letters into decimal", {Click(kDec), Paste("AB12")}, "C", "12", "14", "1100", 2},
    {"paste of junk only", {Click(kDec), Paste("x-y.z")}, "0", "", "0", "0", 0},
    {"paste of 0b prefix into binary", {Click(kBin), Paste("0b101")}, "5", "5", "05", "0101", 4},

    {"foreign key in the middle keeps the text", {Click(kDec), Type("255"), ClickAt(kDec, 1), Type("x")},
     "FF", "255", "377", "11111111", 3},
    {"foreign key into hexadecimal", {Type("1F"), Type("G")}, "1F", "31", "37", "11111", 2},
    {"foreign key into octal", {Click(kOct), Type("17"), Type("9")}, "F", "15", "17", "1111", 2},
    {"foreign key into binary", {Click(kBin), Type("11"), Type("2")}, "3", "3", "3", "11", 2},
    {"foreign key over a selection removes it", {Click(kDec), Type("255"), TabTo(kDec), Type("x")}, "0",
     "", "0", "0", 0},
    {"G into empty hexadecimal", {Type("G")}, "", "0", "0", "0", 0},
    {"2 into empty binary", {Click(kBin), Type("2")}, "", "0", "", "", 0},
    {"8 into empty octal", {Click(kOct), Type("8")}, "0", "0", "", "0", 0},
    {"9 into empty octal", {Click(kOct), Type("9")}, "0", "0", "", "0", 0},

    {"focus change alone converts nothing", {Click(kDec), Type("007"), Click(kBin)}, "7", "007", "7", "111", 3},
    {"source switches on the next change",
     {Click(kDec), Type("007"), Click(kBin), Then("7", "007", "7", "111"), Type("x")}, "7", "7", "7", "111", 3},
    {"each field in turn is the source",
     {Click(kDec), Type("255"), Then("FF", "255", "377", "11111111"),
      Click(kHex), Type("0"), Then("FF0", "4080", "7760", "111111110000"),
      Click(kOct), Backspace(), Then("1FE", "510", "776", "111111110"),
      Click(kBin), Clear(), Then("", "0", "", "")},
     "", "0", "", "", 0},
    {"tab selects all and the next digit replaces it", {Click(kDec), Type("255"), TabTo(kOct), Type("1")},
     "1", "1", "1", "1", 1},

    {"two to the 64th", {Click(kDec), Type("18446744073709551616")}, "1" + std::string(16, '0'),
     "18446744073709551616", "2" + std::string(21, '0'), k2To64Bin, 20},
    {"two to the 64th in binary", {Click(kBin), Paste(k2To64Bin)}, "1" + std::string(16, '0'),
     "18446744073709551616", "2" + std::string(21, '0'), k2To64Bin, 65},
};
// clang-format on

void PrintTo(const Scenario& scenario, std::ostream* os) { *os << scenario.name; }

class FieldScenarios : public testing::TestWithParam<Scenario> {};

TEST_P(FieldScenarios, AllFourFieldsFollowTheSource) {
  const Scenario& scenario = GetParam();
  FieldModel model;
  for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
    const Step& step = scenario.steps[i];
    Perform(model, step);
    if (step.kind == Step::kExpect) {
      EXPECT_EQ(Texts(model), step.text) << "at step " << i;
    }
  }
  EXPECT_EQ(Texts(model),
            "hex=" + scenario.hex + " dec=" + scenario.dec + " oct=" + scenario.oct + " bin=" + scenario.bin);
  EXPECT_EQ(model.focused().caret(), scenario.caret);
  EXPECT_EQ(model.sync().activeEdit(), model.focusedNumber());
}

INSTANTIATE_TEST_SUITE_P(Model, FieldScenarios, testing::ValuesIn(kScenarios), support::RowName());

// Every scenario again with every change converted as a job whose result
// comes back after the step, all the jobs the step started in the order
// they started: each superseded one is dropped, and the fields and the caret
// end exactly as when every change converts inside it.
TEST_P(FieldScenarios, JobsEndAsConvertingEachChange) {
  const Scenario& scenario = GetParam();
  FieldModel each;
  support::StepJobRunner runner;
  FieldModel jobs(fields::Conversions::Standard(), &runner);
  jobs.sync().SetJobDigits(1);
  for (const Step& step : scenario.steps) {
    Perform(each, step);
    Perform(jobs, step);
    runner.FinishAll();
  }
  EXPECT_EQ(Texts(jobs), Texts(each));
  EXPECT_EQ(jobs.focused().caret(), each.focused().caret());
  EXPECT_FALSE(jobs.sync().working());
}

TEST(FieldSyncStartUp, EmptyFieldsAndHexadecimalActive) {
  FieldModel model;
  EXPECT_EQ(Texts(model), "hex= dec= oct= bin=");
  EXPECT_EQ(model.focusedNumber(), kHex);
  EXPECT_EQ(model.sync().activeEdit(), kHex);
}

TEST(FieldSyncFocus, TabOrderWrapsAndSetsTheActiveField) {
  FieldModel model;
  const int forward[] = {kDec, kOct, kBin, kHex};
  for (const int expected : forward) {
    model.Tab();
    EXPECT_EQ(model.focusedNumber(), expected);
    EXPECT_EQ(model.sync().activeEdit(), expected);
  }
  model.ShiftTab();
  EXPECT_EQ(model.sync().activeEdit(), kBin);
}

// Counts the change events that reach each field.
class CountingModel : public testing::Test {
 protected:
  void SetUp() override {
    for (int n = 1; n <= 4; ++n) {
      auto& field = model_.edit(n);
      field.onChange = [this, n, inner = field.onChange] {
        ++changes_[n - 1];
        inner();
      };
    }
  }
  void Reset() { changes_ = {}; }

  FieldModel model_;
  std::array<int, 4> changes_{};
};

TEST_F(CountingModel, ForeignKeyInTheSourceRewritesNothing) {
  model_.Click(kDec);
  model_.focused().Type("255");
  Reset();
  model_.focused().Type("x");
  // The keystroke and the filter's write-back; no output changed.
  EXPECT_EQ(changes_, (std::array<int, 4>{0, 2, 0, 0}));
  EXPECT_EQ(Texts(model_), "hex=FF dec=255 oct=377 bin=11111111");
}

TEST_F(CountingModel, OutputsRaiseOneEventPerChangedText) {
  model_.Click(kDec);
  model_.focused().Type("25");
  Reset();
  model_.focused().Type("5");  // 25 -> 255: every output changes once
  EXPECT_EQ(changes_, (std::array<int, 4>{1, 1, 1, 1}));
  Reset();
  model_.Click(kBin);
  model_.focused().Paste("");  // nothing changes, nothing is raised
  EXPECT_EQ(changes_, (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(FieldSyncLongNumbers, ThousandsOfDigitsReachEveryField) {
  std::string dec;
  for (int i = 0; i < 3000; ++i) dec.push_back(static_cast<char>('0' + (i * 7 + 3) % 10));
  const std::string bin = convert::DecToBin(dec);

  FieldModel model;
  model.Click(kDec);
  model.focused().Paste(" " + dec.substr(0, 1500) + "\t" + dec.substr(1500) + "\n");
  EXPECT_EQ(model.edit(kDec).Text(), dec);
  EXPECT_EQ(model.edit(kBin).Text(), bin);
  EXPECT_EQ(model.edit(kHex).Text(), convert::BinToHex(bin));
  EXPECT_EQ(model.edit(kOct).Text(), convert::BinToOct(bin));

  // And back from the hexadecimal field: the decimal text comes back whole.
  model.Click(kDec);
  model.focused().SelectAll();
  model.focused().Delete();
  model.TabTo(kHex);
  model.focused().Paste(convert::BinToHex(bin));
  EXPECT_EQ(model.edit(kDec).Text(), dec);
  EXPECT_EQ(model.edit(kBin).Text(), bin);
}

namespace hostile {

// Foreign text of every kind: Cyrillic letters, emoji, NUL, tabs and
// newlines, right-to-left marks, full-width digits, signs and separators.
// No character of any base's alphabet.
const std::string kJunk = std::string("\xD0\x90\xD0\x91\xD0\xB2 ") +                      // "АБв "
                          "\xF0\x9F\x98\x80" +                                            // emoji
                          std::string(1, '\0') + "\t\r\n" + "\xE2\x80\x8F\xE2\x80\xAE" +  // RLM, RLO
                          "\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93" +                        // full-width "１２３"
                          "-+.,_'~";

// With prefixes and a hexadecimal letter in lower case.
const std::string kHostile = "0x" + kJunk +
                             "1a\xD0\x91"
                             "2F" +
                             kJunk + "0b9";

struct Row {
  const char* name;
  int field;
  std::string kept;
};

// clang-format off
const Row kRows[] = {
    {"hexadecimal", kHex, "01A2F0B9"},
    {"decimal", kDec, "01209"},
    {"octal", kOct, "0120"},
    {"binary", kBin, "010"},
};
// clang-format on

// The source keeps `kept`; every other field shows its conversion. Texts may
// be millions of characters long: compare without printing them.
void ExpectConsistent(FieldModel& model, int source, const std::string& kept) {
  const std::array<std::string, 4> expected = field_texts::Expected(source, kept);
  for (int field = 1; field <= 4; ++field) {
    const std::string text = model.edit(field).Text();
    EXPECT_TRUE(text == expected[field - 1])
        << "field " << field << " holds " << text.size() << " characters, expected " << expected[field - 1].size();
  }
}

TEST(HostilePaste, OnlyTheBaseDigitsRemainInOrder) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    FieldModel model;
    model.Click(row.field);
    model.focused().Paste(kHostile);
    ExpectConsistent(model, row.field, row.kept);
    EXPECT_EQ(model.focused().caret(), row.kept.size());
  }
}

// Ten million characters of digits (decimal and binary sources, both ways
// through the big-number conversion) or of junk: nothing is cut off.
TEST(HostilePaste, TenMillionCharactersArriveWhole) {
  const std::size_t length = 10'000'000;
  std::string digits(length, '0');
  for (std::size_t i = 0; i < length; ++i) digits[i] = static_cast<char>('1' + i % 9);
  struct Case {
    int field;
    std::string paste;
    std::string kept;
  };
  std::string junk;
  while (junk.size() < length) junk += kJunk + "Z";
  const std::string ones(length, '1');
  const Case cases[] = {{kDec, digits, digits}, {kBin, ones, ones}, {kHex, junk, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    FieldModel model;
    model.Click(c.field);
    model.focused().Paste(c.paste);
    ExpectConsistent(model, c.field, c.kept);
  }
}

}  // namespace hostile

// A change whose conversion throws is refused: no exception escapes the
// handler, the source field takes the edit back (text, caret, selection and
// history), the outputs keep the conversion they show, and the user is told.
class FailingConversion : public testing::Test {
 protected:
  enum Mode { kWorks, kThrows, kOutOfMemory };
  static inline Mode failWith = kWorks;
  static std::string BinToOctOrThrow(std::string_view text) {
    if (failWith == kOutOfMemory) throw std::bad_alloc();
    if (failWith == kThrows) throw std::runtime_error("conversion failed");
    return convert::BinToOct(text);
  }
  static fields::Conversions WithFailingOctal() {
    fields::Conversions conversions = fields::Conversions::Standard();
    conversions.BinToOct = &BinToOctOrThrow;
    return conversions;
  }
  void SetUp() override {
    failWith = kWorks;
    model_.sync().onError = [this](const fields::FieldSync::Failure& failure) {
      failures_.push_back((failure.outOfMemory ? "memory: " : "error: ") + std::string(failure.detail) +
                          (failure.refused ? ", refused" : ""));
    };
    model_.Click(kDec);
    model_.focused().Type("255");
  }
  void TearDown() override { failWith = kWorks; }
  std::string Picture() { return editor_picture::Picture(model_.focused().editor()); }

  FieldModel model_{WithFailingOctal()};
  std::vector<std::string> failures_;
};

struct RefusedEdit {
  const char* name;
  // Made while the conversions work, on the decimal field holding "255|".
  std::function<void(fields::ModelField&)> before;
  // The edit whose conversion fails.
  std::function<void(fields::ModelField&)> edit;
  // The decimal field before and after the refused edit, and whether undo
  // and redo are there afterwards.
  const char* picture;
  bool canUndo, canRedo;
};

// clang-format off
const RefusedEdit kRefusedEdits[] = {
    {"a keystroke", [](fields::ModelField&) {}, [](fields::ModelField& f) { f.Type("5"); }, "255|", true, false},
    {"a keystroke over a selection", [](fields::ModelField& f) { f.editor().setSelection(3, 1); },
     [](fields::ModelField& f) { f.Type("0"); }, "2|55]", true, false},
    {"a paste the filter cleaned", [](fields::ModelField& f) { f.PlaceCaret(1); },
     [](fields::ModelField& f) { f.Paste("1 000"); }, "2|55", true, false},
    {"a paste over the whole number", [](fields::ModelField& f) { f.SelectAll(); },
     [](fields::ModelField& f) { f.Paste("7"); }, "[255|", true, false},
    {"a deletion", [](fields::ModelField&) {}, [](fields::ModelField& f) { f.Backspace(); }, "255|", true, false},
    {"an edit keeps the redo it would have dropped",
     [](fields::ModelField& f) {
       // A step of its own: typed, the digit would join the typing before.
       f.Paste("9");
       f.Undo();
     },
     [](fields::ModelField& f) { f.Type("7"); }, "255|", true, true},
    {"an undo stays undoable",
     [](fields::ModelField& f) {
       f.PlaceCaret(3);
       f.Type("9");
     },
     [](fields::ModelField& f) { f.Undo(); }, "2559|", true, false},
    {"a redo stays redoable",
     [](fields::ModelField& f) {
       // A step of its own: typed, the digit would join the typing before.
       f.Paste("9");
       f.Undo();
     },
     [](fields::ModelField& f) { f.Redo(); }, "255|", true, true},
    {"a move of the selection", [](fields::ModelField& f) { f.editor().setSelection(0, 1); },
     [](fields::ModelField& f) { f.editor().moveSelectionTo(3); }, "[2|55", true, false},
};
// clang-format on

TEST_F(FailingConversion, RefusesTheEdit) {
  for (const RefusedEdit& c : kRefusedEdits) {
    SCOPED_TRACE(c.name);
    model_.focused().editor().setText("");
    model_.focused().Type("255");
    c.before(model_.focused());
    const std::string before = Texts(model_);
    ASSERT_EQ(Picture(), c.picture);
    failures_.clear();
    failWith = kThrows;
    c.edit(model_.focused());
    failWith = kWorks;
    EXPECT_EQ(Picture(), c.picture);
    EXPECT_EQ(Texts(model_), before);
    EXPECT_EQ(model_.focused().editor().canUndo(), c.canUndo);
    EXPECT_EQ(model_.focused().editor().canRedo(), c.canRedo);
    EXPECT_EQ(failures_, std::vector<std::string>{"error: conversion failed, refused"});
  }
}

// Edits that jobs took and no conversion wrote out go back whole to the last
// conversion when the latest job fails, however many jobs superseded each
// other on the way; a short change that fails after them does the same.
TEST_F(FailingConversion, RefusesTheEditsOfAFailedJobWhole) {
  support::StepJobRunner runner;
  FieldModel model(WithFailingOctal(), &runner);
  std::vector<std::string> failures;
  model.sync().onError = [&](const fields::FieldSync::Failure& failure) {
    failures.push_back(std::string(failure.detail) + (failure.refused ? ", refused" : ""));
  };
  model.Click(kDec);
  model.focused().Type("255");
  const std::string before = Texts(model);
  model.sync().SetJobDigits(4);
  model.focused().Type("12x");
  model.focused().Backspace();
  model.focused().Paste("9");
  ASSERT_TRUE(model.sync().working());
  failWith = kThrows;
  runner.FinishAll();
  failWith = kWorks;
  EXPECT_EQ(editor_picture::Picture(model.focused().editor()), "255|");
  EXPECT_EQ(Texts(model), before);
  EXPECT_FALSE(model.sync().working());
  EXPECT_EQ(failures, std::vector<std::string>{"conversion failed, refused"});

  failures.clear();
  model.focused().Type("77");
  model.focused().Backspace();
  ASSERT_TRUE(model.sync().working());
  failWith = kThrows;
  // "1" converts inside its change, and fails.
  model.focused().SelectAll();
  model.focused().Type("1");
  failWith = kWorks;
  EXPECT_EQ(editor_picture::Picture(model.focused().editor()), "255|");
  EXPECT_EQ(Texts(model), before);
  EXPECT_FALSE(model.sync().working());
  runner.FinishAll();
  EXPECT_EQ(Texts(model), before);
  EXPECT_EQ(failures, std::vector<std::string>{"conversion failed, refused"});
}

TEST_F(FailingConversion, HistoryIsAsIfTheEditHadNeverBeenMade) {
  failWith = kOutOfMemory;
  model_.focused().Type("5");
  EXPECT_EQ(failures_, std::vector<std::string>{"memory: out of memory, refused"});
  failWith = kWorks;
  // The next keystroke joins the typing before the refused one, and one
  // undo takes all of it away.
  model_.focused().Type("6");
  EXPECT_EQ(Texts(model_), "hex=9FC dec=2556 oct=4774 bin=100111111100");
  model_.focused().Undo();
  EXPECT_EQ(Texts(model_), "hex=0 dec= oct=0 bin=0");
  model_.focused().Redo();
  EXPECT_EQ(Texts(model_), "hex=9FC dec=2556 oct=4774 bin=100111111100");
}

TEST_F(FailingConversion, AProgramWriteHasNothingToTakeBack) {
  failWith = kThrows;
  model_.focused().SetText("7");
  EXPECT_EQ(failures_, std::vector<std::string>{"error: conversion failed"});
}

}  // namespace

namespace {

// Conversions that count their calls, and can stop as a progress observer
// that answers false makes them stop.
class SlowConversions : public testing::Test {
 public:
  static inline int decToBinCalls = 0;
  static inline bool cancel = false;

 protected:
  static std::string DecToBin(std::string_view text) {
    ++decToBinCalls;
    if (cancel) throw convert::Cancelled();
    return convert::DecToBin(text);
  }
  static fields::Conversions Counting() {
    fields::Conversions conversions = fields::Conversions::Standard();
    conversions.DecToBin = &DecToBin;
    return conversions;
  }
  void SetUp() override {
    decToBinCalls = 0;
    cancel = false;
    model_.sync().onError = [this](const fields::FieldSync::Failure& failure) {
      failures_.push_back(failure.cancelled ? "cancelled" : std::string(failure.detail));
    };
    model_.Click(kDec);
    model_.focused().Type("255");
    decToBinCalls = 0;
  }
  void TearDown() override { cancel = false; }

  support::StepJobRunner runner_;
  FieldModel model_{Counting(), &runner_};
  std::vector<std::string> failures_;
};

// Keys typed while a job runs each supersede it: only the latest job's
// result is written, whatever order the results come back in.
TEST_F(SlowConversions, TheLatestJobWins) {
  model_.sync().SetJobDigits(4);
  model_.focused().Type("12x34");
  model_.focused().Backspace();
  model_.focused().Type("9");
  EXPECT_EQ(Texts(model_), "hex=FF dec=2551239 oct=377 bin=11111111");
  // One job per change, the filter's write-back of "x" included.
  ASSERT_EQ(runner_.started(), 7U);
  EXPECT_TRUE(model_.sync().Pending(kBin));
  EXPECT_FALSE(model_.sync().Pending(kDec));
  runner_.Work(0);
  runner_.Finish(6);
  EXPECT_EQ(Texts(model_), Texts(field_texts::Expected(kDec, "2551239")));
  EXPECT_FALSE(model_.sync().working());
  // Stale results arriving late change nothing.
  for (std::size_t i = 0; i < 6; ++i) runner_.Finish(i);
  EXPECT_EQ(Texts(model_), Texts(field_texts::Expected(kDec, "2551239")));
  EXPECT_EQ(failures_, std::vector<std::string>{});
  // Short again, each change converts inside it.
  model_.focused().SelectAll();
  model_.focused().Type("5");
  EXPECT_EQ(Texts(model_), "hex=5 dec=5 oct=5 bin=101");
  EXPECT_EQ(runner_.started(), 7U);
}

// A cancelled conversion takes its change back: the source returns to the
// text, caret and undo history of its last conversion, the outputs keep
// theirs, so the four fields agree; the failure says it was cancelled.
struct CancelCase {
  const char* name;
  std::function<void(FieldModel&, support::StepJobRunner&)> change;
};

class CancelledChange : public SlowConversions, public testing::WithParamInterface<CancelCase> {};

TEST_P(CancelledChange, PutsTheSourceBackAsItWas) {
  cancel = true;
  GetParam().change(model_, runner_);
  cancel = false;
  runner_.FinishAll();
  EXPECT_EQ(Texts(model_), "hex=FF dec=255 oct=377 bin=11111111");
  EXPECT_EQ(model_.focused().caret(), 3U);
  EXPECT_FALSE(model_.sync().working());
  EXPECT_EQ(failures_, std::vector<std::string>{"cancelled"});
  // The typing of "255" is still the one undo step it was.
  model_.focused().Undo();
  EXPECT_EQ(Texts(model_), "hex=0 dec= oct=0 bin=0");
}

// clang-format off
const CancelCase kCancelCases[] = {
    {"a keystroke", [](FieldModel& m, support::StepJobRunner&) { m.focused().Type("7"); }},
    {"a paste over the number",
     [](FieldModel& m, support::StepJobRunner&) { m.focused().SelectAll(), m.focused().Paste("123"); }},
    {"a paste that the filter cleans", [](FieldModel& m, support::StepJobRunner&) { m.focused().Paste("1 2"); }},
    {"keys that jobs convert, Esc",
     [](FieldModel& m, support::StepJobRunner&) {
       m.sync().SetJobDigits(4);
       m.focused().Type("1x2");
       m.focused().Backspace();
       m.focused().Type("8");
       EXPECT_TRUE(m.sync().Cancel());
     }},
    {"a job's conversion that stops itself",
     [](FieldModel& m, support::StepJobRunner& runner) {
       m.sync().SetJobDigits(4);
       m.focused().Type("8");
       runner.Work(0);
     }},
    {"an Esc after the work, before the result is written",
     [](FieldModel& m, support::StepJobRunner& runner) {
       SlowConversions::cancel = false;
       m.sync().SetJobDigits(4);
       m.focused().Type("44");
       runner.Work(1);
       EXPECT_TRUE(m.sync().Cancel());
     }},
    {"a focus move back and forth during a job, Esc",
     [](FieldModel& m, support::StepJobRunner&) {
       m.sync().SetJobDigits(4);
       m.focused().Type("44");
       m.Click(kBin);
       m.Click(kDec, 3);
       EXPECT_TRUE(m.sync().Cancel());
     }},
};
// clang-format on

void PrintTo(const CancelCase& row, std::ostream* out) { *out << row.name; }

INSTANTIATE_TEST_SUITE_P(Model, CancelledChange, testing::ValuesIn(kCancelCases), support::RowName());

}  // namespace

namespace {

// Focus that enters a field while a conversion is under way, as a window
// activated while a long one shows its progress: the conversion finishes
// for its own source, then the new field becomes the source.
TEST(FieldSyncFocus, EnteredDuringAConversionTakesEffectAfterIt) {
  static FieldModel* model = nullptr;
  static bool clickDuring = false;
  fields::Conversions conversions = fields::Conversions::Standard();
  conversions.DecToBin = [](std::string_view text) {
    if (clickDuring) model->Click(kBin);
    return convert::DecToBin(text);
  };
  FieldModel m(conversions);
  model = &m;
  m.Click(kDec);
  m.focused().Type("00");
  clickDuring = true;
  m.focused().Type("7");
  clickDuring = false;
  // Had the binary field become the source while its text was written, it
  // would have rewritten the decimal one without its leading zeros.
  EXPECT_EQ(Texts(m), "hex=7 dec=007 oct=7 bin=111");
  EXPECT_EQ(m.sync().activeEdit(), kBin);
  m.focused().Type("1");
  EXPECT_EQ(Texts(m), Texts(field_texts::Expected(kBin, "1111")));
  model = nullptr;
}

}  // namespace

namespace {

// Changes while a job converts, on the decimal field holding 255 (converted)
// with every source of two digits or more converted as a job. Results come
// back when a row says so; the rest come back at its end, in the order their
// jobs started. "Copied" is what a copy of all four fields asked for during
// the row (through WhenAgreed) saw, as the decimal number it held.
struct JobRow {
  const char* name;
  std::function<void(FieldModel&, support::StepJobRunner&, std::function<void()> copy)> run;
  // The decimal number the four fields agree on at the end, the field that
  // is the source then, and what the copy saw ("-": it did not run).
  std::string decimal;
  int source;
  std::string copied;
};

// clang-format off
const JobRow kJobRows[] = {
    {"a job superseded by a newer change", [](FieldModel& m, support::StepJobRunner& r, auto) {
       m.focused().Type("78");
       EXPECT_EQ(r.started(), 2U);
       r.Finish(1);
       EXPECT_EQ(Texts(m), Texts(field_texts::Expected(kDec, "25578")));
     }, "25578", kDec, "-"},
    {"a stale result after a short change", [](FieldModel& m, support::StepJobRunner&, auto) {
       m.focused().Type("7");
       m.focused().SelectAll();
       m.focused().Type("4");
       EXPECT_EQ(Texts(m), Texts(field_texts::Expected(kDec, "4")));
       EXPECT_FALSE(m.sync().working());
     }, "4", kDec, "-"},
    {"undo and redo during a job", [](FieldModel& m, support::StepJobRunner&, auto) {
       m.focused().Paste("77");
       m.focused().Undo();
       EXPECT_EQ(m.edit(kDec).Text(), "255");
       m.focused().Redo();
     }, "25577", kDec, "-"},
    {"undo back to the converted number", [](FieldModel& m, support::StepJobRunner& r, auto) {
       m.focused().Paste("77");
       m.focused().Undo();
       r.FinishAll();
       EXPECT_FALSE(m.sync().working());
     }, "255", kDec, "-"},
    {"a paste the filter cleans during a job", [](FieldModel& m, support::StepJobRunner&, auto) {
       m.focused().Type("7");
       m.focused().Paste(" 1-2 ");
       EXPECT_EQ(m.edit(kDec).Text(), "255712");
       EXPECT_EQ(m.edit(kHex).Text(), "FF");
     }, "255712", kDec, "-"},
    {"a focus move waits for the result", [](FieldModel& m, support::StepJobRunner& r, auto) {
       m.focused().Type("7");
       m.Click(kBin);
       EXPECT_EQ(m.sync().activeEdit(), kDec);
       // An output that waits takes no edit.
       m.focused().Type("1");
       m.focused().Paste("1");
       EXPECT_EQ(m.edit(kBin).Text(), "11111111");
       r.FinishAll();
       EXPECT_EQ(m.sync().activeEdit(), kBin);
       m.focused().Type("1");
       r.FinishAll();
     }, "5115", kBin, "-"},
    {"a copy during a job waits for its result", [](FieldModel& m, support::StepJobRunner& r, auto copy) {
       m.focused().Type("7");
       copy();
       m.focused().Type("8");
       r.Finish(0);
     }, "25578", kDec, "25578"},
    {"a copy before Esc is dropped", [](FieldModel& m, support::StepJobRunner&, auto copy) {
       m.focused().Type("7");
       copy();
       EXPECT_TRUE(m.sync().Cancel());
     }, "255", kDec, "-"},
    {"a copy with no job runs at once", [](FieldModel&, support::StepJobRunner&, auto copy) { copy(); },
     "255", kDec, "255"},
};
// clang-format on

void PrintTo(const JobRow& row, std::ostream* out) { *out << row.name; }

class JobTable : public testing::TestWithParam<JobRow> {};

TEST_P(JobTable, FieldsAgreeOnTheLatestChange) {
  const JobRow& row = GetParam();
  support::StepJobRunner runner;
  FieldModel model(fields::Conversions::Standard(), &runner);
  std::vector<std::string> failures;
  model.sync().onError = [&](const fields::FieldSync::Failure& failure) {
    failures.push_back(failure.cancelled ? "cancelled" : std::string(failure.detail));
  };
  model.Click(kDec);
  model.focused().Type("255");
  model.sync().SetJobDigits(2);
  runner.FinishAll();
  std::string copied = "-";
  row.run(model, runner, [&] { model.sync().WhenAgreed([&] { copied = model.edit(kDec).Text(); }); });
  runner.FinishAll();
  EXPECT_FALSE(model.sync().working());
  EXPECT_EQ(Texts(model), Texts(field_texts::Expected(kDec, row.decimal)));
  EXPECT_EQ(model.sync().activeEdit(), row.source);
  EXPECT_EQ(copied, row.copied);
  const bool cancelled = std::string(row.name).find("Esc") != std::string::npos;
  EXPECT_EQ(failures, cancelled ? std::vector<std::string>{"cancelled"} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Model, JobTable, testing::ValuesIn(kJobRows), support::RowName());

// The outputs wait from the first of a run of superseding jobs: how long
// they have waited (the window shows its progress bar from half a second)
// does not start again with each key.
TEST(JobProgress, CountsFromWhenTheOutputsBeganToWait) {
  support::StepJobRunner runner;
  FieldModel model(fields::Conversions::Standard(), &runner);
  model.sync().SetJobDigits(2);
  model.Click(kDec);
  model.focused().Type("2");
  EXPECT_EQ(model.sync().JobProgress().waitedMs, 0);
  runner.nowMs = 1000;
  model.focused().Type("5");
  runner.nowMs = 1400;
  model.focused().Type("5");
  EXPECT_EQ(model.sync().JobProgress().waitedMs, 400);
  runner.nowMs = 1600;
  runner.FinishAll();
  EXPECT_EQ(model.sync().JobProgress().waitedMs, 0);
  runner.nowMs = 5000;
  model.focused().Type("7");
  runner.nowMs = 5100;
  EXPECT_EQ(model.sync().JobProgress().waitedMs, 100);
}

}  // namespace
