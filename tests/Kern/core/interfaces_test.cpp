// The identifiers of the plug-in host's, the check run's, the error list's, the import
// filters' and the frame's interfaces, against their text form.
#include <gtest/gtest.h>

#include <interfaces/checkrun.h>
#include <interfaces/comments.h>
#include <interfaces/edithost.h>
#include <interfaces/errorlist.h>
#include <interfaces/importfilter.h>
#include <interfaces/language.h>
#include <interfaces/markup.h>
#include <interfaces/frame.h>
#include <interfaces/plugin.h>
#include <interfaces/profile.h>
#include <interfaces/tabledata.h>
#include <interfaces/tools.h>
#include <interfaces/treelist.h>
#include <win32/wstring.h>
#include "objects/guid.h"

namespace {
// Compares the interface and class identifiers that the included headers declare with their
// written-out form, one table row at a time. A row joins a label, the address of the identifier
// and the expected text; the one test renders the identifier through GuidToString, converts the
// result to UTF-8 and compares it with the text. No object is created or queried here, so the test
// covers the sixteen bytes of each listed identifier and says nothing about whether an object
// implements the interface behind it.
struct NamedId {
  // The label goes only into the failure message and is never compared, so it need not repeat the
  // constant's name: the row "QVEditor" stands for CLSID_QVEditor.
  const char *name;
  // Points at the constant itself instead of holding a copy, so the test reads the value the
  // program is linked with. The table needs nothing but addresses when it is initialized; the
  // values are read while the test runs, and the order in which globals are set up does not
  // matter.
  const GUID *id;
  // The expected text is compared character by character, so it has to be written just as
  // GuidToString prints it: in braces, with hyphens, in upper-case hexadecimal digits. The same
  // identifier in lower case would fail.
  const char *text;
};

// Interfaces are looked up by the value of their identifier, so a changed digit makes
// QueryInterface miss between modules built with different values; the texts here pin those
// values. All three parts of a row must belong to the same identifier. An identifier is checked
// only if it has a row: a newly declared interface stays unchecked until one is added, and nothing
// notices a missing or a repeated row. One row, QVEditor, is a class identifier and is checked in
// the same way as the interfaces.
const NamedId kIds[] = {
    {"IPlugIn", &IID_IPlugIn, "{225B6316-A622-4735-9D3C-CF2872378A99}"},
    {"IPluginInfo", &IID_IPluginInfo, "{FB71C5A8-0317-4330-83FB-9F1C84C739CC}"},
    {"IPluginInfoEx", &IID_IPluginInfoEx, "{446DFB0A-01E5-45AF-904F-C3D947387B4A}"},
    {"IPluginSettings", &IID_IPluginSettings, "{4296BAC3-E5C6-4FE5-9CB3-E29A836B5A8B}"},
    {"IPlugInCollection", &IID_IPlugInCollection, "{B884B149-9F22-4C7E-8AE9-8B4275AD2109}"},
    {"IFindPlugin", &IID_IFindPlugin, "{8318FA7B-9CCD-4730-8A6D-4677E539AA42}"},
    {"IPluginFactory", &IID_IPluginFactory, "{A747E36C-4C39-2490-B2DB-A729D46D9723}"},
    {"IEnumPlugin", &IID_IEnumPlugin, "{D60DBBF6-4DD2-4D39-B6F3-1A772F6A0439}"},
    {"IEnumProcessSegments", &IID_IEnumProcessSegments, "{BBCBAE41-8840-4177-9404-64B9BDB9FCF9}"},
    {"IEnumShareData", &IID_IEnumShareData, "{7AB28C19-37D1-424D-B31E-12423C69B545}"},
    {"IEnumShareDataActive", &IID_IEnumShareDataActive, "{D121774F-2103-434E-9802-58C073A03CD9}"},
    {"IEnumShareDataInactive", &IID_IEnumShareDataInactive, "{4F2F277A-794C-4DC5-862F-CBBCC25A0A85}"},
    {"IEnumShareOptions", &IID_IEnumShareOptions, "{5F078D95-514C-4399-AD30-061133A97B31}"},
    {"IUserDefinedError", &IID_IUserDefinedError, "{8B462431-BB09-4F3D-80F6-96A16D5E8D36}"},
    {"IUserPlugInsCollection", &IID_IUserPlugInsCollection, "{60B44312-8108-4CC3-9E4F-BA138DE69F4E}"},
    {"IPlugInUserObject", &IID_IPlugInUserObject, "{7090B0FC-3F06-4124-8B6F-2ACC3628E873}"},
    {"IPlugInNodeScript", &IID_IPlugInNodeScript, "{C11E71F5-B326-4523-A64A-7AB0D1EBA9D2}"},
    {"IApplicationSelf", &IID_IApplicationSelf, "{16667209-FE3F-45F8-9036-D7C64A189844}"},
    {"IFrameClient", &IID_IFrameClient, "{3232090E-6F24-4C7B-8698-D7EB01D4D729}"},
    {"IPreparePack", &IID_IPreparePack, "{CAB086E6-3F6B-48DD-8153-1F3408008E4E}"},
    {"ITreeListData", &IID_ITreeListData, "{2E8EA772-1993-4630-AE51-902315AF7288}"},
    {"ITableDataW", &IID_ITableDataW, "{7E2F1BF9-9BE5-470B-855B-798CE78FE79C}"},
    {"ITableDataNotify", &IID_ITableDataNotify, "{73792F65-36E3-43E0-89B0-0CDADD333ABE}"},
    {"ITreeListDataDraw", &IID_ITreeListDataDraw, "{02FCE72D-8B4B-4A26-AA38-4F51F1053B9A}"},
    {"ITreeListEvents", &IID_ITreeListEvents, "{0D694DFD-1836-4726-B0DB-A0543B434FE3}"},
    {"ILangChangeNotify", &IID_ILangChangeNotify, "{8E67FDA7-6417-46AC-8409-444B9F65C48A}"},
    {"IInternalDataChange", &IID_IInternalDataChange, "{CA5C2989-6EE6-44E7-B5C1-043A7E85CBA2}"},
    {"IProcessFile", &IID_IProcessFile, "{815F732F-40B9-435D-8C0C-591125C62A63}"},
    {"IReport", &IID_IReport, "{1C1D8F52-73DC-46F1-8072-1C1F279E6D99}"},
    {"IImportFilter", &IID_IImportFilter, "{ECE07230-1345-43BE-80E1-C3672B578FE3}"},
    {"ILearnPlugins", &IID_ILearnPlugins, "{A3484B79-40EA-43C9-B9FE-C20E1664FAE6}"},
    {"IExchangeData", &IID_IExchangeData, "{C8BF20C2-27C8-459A-8CD7-193910A148B3}"},
    {"IProcessFilter", &IID_IProcessFilter, "{8EAFB15D-B243-1935-946F-0CCAB0567C35}"},
    {"IQVEditHost", &IID_IQVEditHost, "{F05D700F-5134-4961-AE95-2589CD92FA3E}"},
    {"IQVEditHostFilePairs", &IID_IQVEditHostFilePairs, "{0EAE1FD7-9D0A-4FC4-9E54-39FF88830925}"},
    {"IRecentFiles", &IID_IRecentFiles, "{590FCD42-FAAD-0B45-956B-CD9BD2E2EB54}"},
    {"IFactoryImport", &IID_IFactoryImport, "{6C4C4949-5C2C-0D47-B2AE-690CE7218364}"},
    {"IProcessProject", &IID_IProcessProject, "{94332770-15D5-4515-886E-819ABB8CB57D}"},
    {"IProcessFilterChain", &IID_IProcessFilterChain, "{8DEFA85B-9857-4623-9213-14FA3004C6FA}"},
    {"IEditorService", &IID_IEditorService, "{71580E8F-0EEC-436B-B221-BD39A7A17ECC}"},
    {"IViewHost", &IID_IViewHost, "{3AB1BA15-C6AD-5116-BD00-36A06FCC94D5}"},
    {"ITabControl", &IID_ITabControl, "{01253FF8-CA2B-BEC0-A556-530F5C94B683}"},
    {"QVEditor", &CLSID_QVEditor, "{4C4286BC-1C9A-4883-B729-E320701065FC}"},
    {"IProcessFilterOptions", &IID_IProcessFilterOptions, "{752D9BD7-7352-9545-89D0-227A6DA64BC3}"},
    {"IProcessSegments", &IID_IProcessSegments, "{22A65704-2C99-4018-B1F9-0AF22584B80E}"},
    {"IProcessValidate", &IID_IProcessValidate, "{8B4F771F-847C-4C25-85CC-500AB2CA86BD}"},
    {"IImportFilterChain", &IID_IImportFilterChain, "{2CDA3501-2016-4C7D-906D-AC81906DD840}"},
    {"viErrorList", &IID_viErrorList, "{619CBFBA-F0EE-44CF-A8FB-9361217A9F58}"},
    {"IProcessSegmentsInfo", &IID_IProcessSegmentsInfo, "{062FACEC-7D35-40E3-8EEC-E4E6DEA783EE}"},
    {"ISingleProcessSegments", &IID_ISingleProcessSegments, "{D02C9A4C-F0DA-465D-9865-C7FB14B67770}"},
    {"IPostProcess", &IID_IPostProcess, "{82EF2101-4414-42B4-93E9-C60F3951EEFC}"},
    {"IProgress", &IID_IProgress, "{23AAF4CF-EECA-4637-9E9B-D268B7BF3790}"},
    {"IErrorList", &IID_IErrorList, "{2A6D23B6-338F-4A85-99C7-AB3D98CF47D5}"},
    {"IErrorListReport", &IID_IErrorListReport, "{E89B5AC5-2DFC-42B8-AD95-847EFAA2EEB1}"},
    {"IErrorListAccumulate", &IID_IErrorListAccumulate, "{0F7E8442-7981-43D7-B35C-0562A5F58D8A}"},
    {"IErrorListFilter", &IID_IErrorListFilter, "{17E990F5-C8D9-45C3-B690-9D8C1DB4E837}"},
    {"IDataContainer", &IID_IDataContainer, "{F8FCD585-D8C9-439E-85B5-4732950AFB0D}"},
    {"IErrorListSaveInternal", &IID_IErrorListSaveInternal, "{77E4225B-88A0-407F-832C-F5BEC34FEFC8}"},
    {"IErrorSummarySet", &IID_IErrorSummarySet, "{840C050C-8AA0-4F04-923E-56E8C90C545E}"},
    {"IErrorSummary", &IID_IErrorSummary, "{EB5F60C8-31F2-4A33-9F11-4A83A8CA3AA7}"},
    {"IReplacementEnum", &IID_IReplacementEnum, "{65746D35-0EED-43B6-AD86-5D6925403E48}"},
    {"IErrorGroupEnum", &IID_IErrorGroupEnum, "{9C6000D3-205E-4557-A42B-E8A297306534}"},
    {"IReplacementIndex", &IID_IReplacementIndex, "{13F47B00-EE5E-4267-87CD-A6161C786C2A}"},
    {"IImportFilterPair", &IID_IImportFilterPair, "{C93FD4DB-FD60-406B-88CD-6C9DDA7C0BA6}"},
    {"IImportSegmentInfo", &IID_IImportSegmentInfo, "{375CFED5-5B9D-408F-A4BB-19BA52FDC406}"},
    {"ICommentFiles", &IID_ICommentFiles, "{6EAB3B7C-0B76-45A6-A492-BBCD09F228CF}"},
    {"ICommentAutoInsert", &IID_ICommentAutoInsert, "{B33D457A-1AE7-4FBC-900A-52010F5D6CF1}"},
    {"IObjectCapabilites", &IID_IObjectCapabilites, "{22CE7C6C-8809-470E-BA5B-464521A61B28}"},
    {"ICommentEnumSegment", &IID_ICommentEnumSegment, "{3E382364-469E-4B17-9F79-FB253D66F0D1}"},
    {"ICommentArray", &IID_ICommentArray, "{9BE013C4-4509-4724-A4B8-3802B0600DE2}"},
    {"IFrameHost", &IID_IFrameHost, "{8D697237-5E61-4A6E-BCCD-A2B9396077B1}"},
    {"IFrameHostWindow", &IID_IFrameHostWindow, "{3CE77476-F05D-431D-84F4-054E3A3D2CC9}"},
    {"IFrameTable", &IID_IFrameTable, "{F48A332F-E396-49C7-9366-4A0844A064F9}"},
    {"IFrameStatus", &IID_IFrameStatus, "{B97FDA0F-8B29-4B98-AF9B-A8A85E14B059}"},
    {"IFrameSegmentDisplay", &IID_IFrameSegmentDisplay, "{FD0945E7-1FDB-A932-B816-C464C660639C}"},
    {"IFrameSourceDisplay", &IID_IFrameSourceDisplay, "{FACE00BC-A78C-4176-99DD-78D958F996E3}"},
    {"IFrameTargetDisplay", &IID_IFrameTargetDisplay, "{13470F4D-191D-4DB8-9F93-BD338049C75D}"},
    {"IFrameSegmentHTMLView", &IID_IFrameSegmentHTMLView, "{1BF2EA1B-D4BD-54F1-B2A2-D2B907CF543C}"},
    {"IFrameSourceHTMLView", &IID_IFrameSourceHTMLView, "{39B65D9E-D020-DD1E-8311-1C9F0836291D}"},
    {"IFrameTargetHTMLView", &IID_IFrameTargetHTMLView, "{7B78B18F-9BC1-CBF4-8E6B-7596A8FC9EDA}"},
    {"IFrameDisplayEx", &IID_IFrameDisplayEx, "{1D5F4FDE-2682-4A4A-A41D-A5BFD47DC9F1}"},
    {"IEnumSuggest", &IID_IEnumSuggest, "{3F793CDA-4F4F-9C48-9B85-9CAB65185278}"},
    {"IBilingualMarkupHost", &IID_IBilingualMarkupHost, "{8CE0D38E-42A1-4A4D-B3F3-7EBEEF554DEE}"},
    {"IBilingualMarkupHost2", &IID_IBilingualMarkupHost2, "{94FB04A5-A46E-E825-AA5E-988E4AB4CEC2}"},
    {"IBilingualMarkupSite", &IID_IBilingualMarkupSite, "{8D932F3B-840B-4111-A97D-D04F4C6A7070}"},
    {"IFrameOptionsBar", &IID_IFrameOptionsBar, "{678D964A-A1F8-4DE0-A168-746BFC1E2D7C}"},
    {"IPluginBar", &IID_IPluginBar, "{BB882B12-BBB2-47F7-B4C3-0A1814545008}"},
    {"IFilterTreeBar", &IID_IFilterTreeBar, "{FFD3408C-6453-48CA-8484-11B333C63152}"},
    {"IProfileW", &IID_IProfileW, "{72A0DB73-207A-461B-91AB-8454B77BE687}"},
    {"IHelpSystem", &IID_IHelpSystem, "{18FCA3D1-B1FD-4B66-8FD7-34A66155B112}"},
    {"IToolCommands", &IID_IToolCommands, "{6019450E-202B-479F-B728-3304137B4D5E}"},
};

// A mismatch is reported with EXPECT and the loop goes on, so one run lists every row that differs
// instead of stopping at the first.
TEST(CoreInterfaces, IdentifiersMatchTheirTexts) {
  for (const NamedId &entry : kIds) {
    // The text form has 38 characters: 32 hexadecimal digits, four hyphens and two braces. With
    // the terminating null that makes 39, as for "{225B6316-A622-4735-9D3C-CF2872378A99}". A
    // smaller buffer could not hold the whole text.
    WCHAR text[39];
    // The last argument is the capacity in characters, terminator included, and has to stay in
    // step with the size of the array above.
    GuidToString(*entry.id, text, 39);
    // The rendered text is UTF-16 while the table holds narrow strings, hence the conversion
    // before comparing. The label is appended because two long hexadecimal texts alone do not tell
    // a reader which interface failed.
    EXPECT_EQ(qv::ToUtf8(text), entry.text) << entry.name;
  }
}
}  // namespace
