// The whole-text listing: groups and colours, trimming, the list filter and the states
// kept between runs.
#include <gtest/gtest.h>

#include "support.h"

using namespace unitest;

namespace {

// "segment id group colour1 colour2 state" per entry.
std::string Listing(const CList &list) {
  // CList stores -1 for a group, state or colour whose flag was not set. A colour printed as 0 was
  // therefore really given, while a missing one would print as FFFFFFFF.
  std::string out;
  for (const CList::Entry &e : list.entries) {
    if (!out.empty()) out += ';';
    char colours[64];
    std::snprintf(colours, sizeof colours, "%X %X", static_cast<unsigned>(e.colour1), static_cast<unsigned>(e.colour2));
    out += std::to_string(e.segment) + " " + Narrow(e.id) + " g" + std::to_string(e.group) + " " + colours + " s" +
           std::to_string(e.state);
  }
  return out;
}

// The owner is declared first because single is taken from it. The listing belongs to the owner,
// so only the owner is released.
struct CSingle {
  CSingle() : owner(NewCheck()), single(owner->Single()) {}
  ~CSingle() { static_cast<IPlugIn *>(owner)->Release(); }
  iQVPluginBoth *owner;
  iSinglePlugin *single;
};

TEST(Listing, RunsOfEqualSourcesCarryGroupsAndColours) {
  CSingle c;
  c.single->SetListings(UNILIST_TARGET);
  c.single->SetErrorName(u"Check");
  std::vector<CSegment> segments{{u"Alone", u"x", 0}, {u"Same", u"T1", 1}, {u"Same", u"T2", 2},
                                 {u"Same", u"T1", 3}, {u"Zeta", u"y", 4}, {u"Zeta", u"y", 5}};
  auto *list = new CList;
  RunCheck(static_cast<IProcessSegments *>(c.single), list, segments);
  // Entries are ordered by source, then by target, which puts segment 3 before 2. Runs are
  // numbered including single ones, so "Same" is group 2 although "Alone" shows none. The second
  // colour marks neighbours whose targets differ: 3 (T1) and 2 (T2), but not 1, which is followed
  // by an equal T1.
  EXPECT_EQ(Listing(*list),
            "0 1.5.1.2 g-1 0 0 s-1;1 1.5.1.2 g2 FFFF00 0 s-1;3 1.5.1.2 g2 FFFF00 FFFF s-1;"
            "2 1.5.1.2 g2 FFFF00 FFFF s-1;4 1.5.1.2 g3 FFFF00 0 s-1;5 1.5.1.2 g3 FFFF00 0 s-1");
  EXPECT_EQ(Narrow(list->entries[0].message), "Check");
  list->Release();
}

TEST(Listing, TrimmingMakesTargetsEqualAndTheSourceListingExchanges) {
  CSingle c;
  c.single->SetListings(UNILIST_TARGET | UNILIST_SOURCE);
  std::vector<CSegment> segments{{u"Same", u"  T1 ", 0}, {u"Same", u"T1", 1}, {u"Other", u"T1{b}", 2}};
  auto *list = new CList;
  RunCheck(static_cast<IProcessSegments *>(c.single), list, segments);
  // Without its spaces, segment 0 has the same target as segment 1, so neither gets the second
  // colour. The source listing follows and starts numbering again: without the hidden "{b}" all
  // three targets are T1 and form group 1, where the change from "Other" to "Same" is marked.
  EXPECT_EQ(Listing(*list),
            "2 1.5.1.2 g-1 0 0 s-1;0 1.5.1.2 g2 FFFF00 0 s-1;1 1.5.1.2 g2 FFFF00 0 s-1;"
            "2 1.5.2.2 g1 FFFF00 FFFF s-1;0 1.5.2.2 g1 FFFF00 FFFF s-1;1 1.5.2.2 g1 FFFF00 0 s-1");
  list->Release();
  c.single->SetTrimming(0);
  list = new CList;
  RunCheck(static_cast<IProcessSegments *>(c.single), list, segments);
  // Entry 0 is the single "Other", so entry 1 is the first of the "Same" run. With trimming off
  // the spaces count, and its target differs from its neighbour's.
  EXPECT_EQ(list->entries[1].colour2, 0xFFFF) << Listing(*list);
  list->Release();
}

TEST(Listing, FilterAcceptsAndCollectsItsOwnEntries) {
  CSingle c;
  IErrorListFilter *filter = static_cast<IErrorListFilter *>(c.single);
  ERROR_INFO info{};
  info.size = sizeof(info);
  EXPECT_EQ(filter->Accept(nullptr, 0), E_POINTER);
  // With no flags set the entry names no identifier, and the filter lets it through like a foreign
  // one.
  EXPECT_EQ(filter->Accept(&info, 0), S_OK);
  info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORID;
  info.errorId = u"1.5.1.1";
  EXPECT_EQ(filter->Accept(&info, 0), S_OK);
  info.errorId = u"1.5.2.2";
  EXPECT_EQ(filter->Accept(&info, 0), 1);
  // Listing bit 1 clear: a target-language entry is not kept.
  c.single->SetListings(UNILIST_SOURCE);
  info.errorId = u"1.5.1.2";
  info.segment = 4;
  // Collect reports success even when it keeps nothing, so the list of kept states has to be
  // looked at.
  EXPECT_EQ(filter->Collect(&info, 3), S_OK);
  EXPECT_TRUE(c.single->KeptStates().empty());
  info.errorId = u"1.5.2.2";
  EXPECT_EQ(filter->Collect(&info, 3), S_OK);
  ASSERT_EQ(c.single->KeptStates().size(), 1u);
  // The flags do not include a state, so the one passed as second argument is kept.
  EXPECT_EQ(c.single->KeptStates()[0].state, 3);
  EXPECT_EQ(c.single->KeptStates()[0].flags, 1u);
  // The listing is switched on only while a listing bit is set.
  EXPECT_EQ(static_cast<IOptionalElement *>(c.single)->IsEnabled(), S_OK);
  c.single->SetListings(0);
  EXPECT_EQ(static_cast<IOptionalElement *>(c.single)->IsEnabled(), S_FALSE);
  // With a listing bit set, these two would form a group. The empty result therefore comes from
  // the switch alone.
  std::vector<CSegment> segments{{u"Same", u"T1", 0}, {u"Same", u"T2", 1}};
  auto *list = new CList;
  RunCheck(static_cast<IProcessSegments *>(c.single), list, segments);
  EXPECT_TRUE(list->entries.empty());
  list->Release();
}

TEST(Listing, TheLatestKeptStateIsAppliedOnceAndThenForgotten) {
  CSingle c;
  c.single->SetListings(UNILIST_TARGET);
  IErrorListFilter *filter = static_cast<IErrorListFilter *>(c.single);
  ERROR_INFO info{};
  info.size = sizeof(info);
  info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORID | ERRINFO_SOURCEFILE;
  info.errorId = u"1.5.1.2";
  info.segment = 1;
  info.sourceFile = u"doc.xlf";
  filter->Collect(&info, ErrorState::IsError);
  // The user changes the state of the same entry: the later state counts.
  info.flags |= ERRINFO_STATE;
  info.state = ErrorState::NoError;
  filter->Collect(&info, ErrorState::IsError);
  // Same identifier, segment and file: the second call replaces the first state instead of adding
  // one.
  ASSERT_EQ(c.single->KeptStates().size(), 1u);
  // An entry of another document keeps its own state.
  info.sourceFile = u"other.xlf";
  info.state = ErrorState::KOError;
  filter->Collect(&info, 0);
  std::vector<CSegment> segments{{u"Same", u"T1", 0}, {u"Same", u"T2", 1}};
  auto *list = new CList;
  RunCheck(static_cast<IProcessSegments *>(c.single), list, segments);
  // The list names doc.xlf as its source file, so segment 1 gets the state kept for that document
  // and not the one for other.xlf.
  EXPECT_EQ(Listing(*list), "0 1.5.1.2 g1 FFFF00 FFFF s-1;1 1.5.1.2 g1 FFFF00 FFFF s2");
  list->Release();
  // The run uses up all kept states, including the one of the other document, so the next run
  // shows -1 for both segments.
  EXPECT_TRUE(c.single->KeptStates().empty());
  list = new CList;
  RunCheck(static_cast<IProcessSegments *>(c.single), list, segments);
  EXPECT_EQ(Listing(*list), "0 1.5.1.2 g1 FFFF00 FFFF s-1;1 1.5.1.2 g1 FFFF00 FFFF s-1");
  list->Release();
}

}  // namespace
