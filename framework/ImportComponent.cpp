/*
 * Implements the base import pipeline that file readers build on. LoadFromFile checks and stores
 * the name, then runs PrepareLoad, which empties Sheets and binds a default handler to each event
 * still unset. LoadFromStream skips an optional prefix and passes the stream to LoadStream, which
 * calls ParseStream; in this base, ParseStream only runs PrepareLoad. The default handlers store
 * what a reader reports into Sheets, clipping cells and declared columns to Range. Progress and
 * row status are passed on to whichever callbacks are set.
 */
#include "framework/ImportComponent.h"

#include <cstdio>
#include <cstring>

#include "framework/ImpCnst.h"
#include "platform/CodePage.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"

namespace ostrane {

TCustomSpreadSheetFile::TCustomSpreadSheetFile() : Range(std::make_unique<TQzRange>()) {}

TCustomSpreadSheetFile::~TCustomSpreadSheetFile() = default;

// The base reader reports every file as unencrypted.
bool TCustomSpreadSheetFile::IsEncrypted() {
    return false;
}

TSpreadSheetFile::TSpreadSheetFile() : Sheets(std::make_unique<TSpreadSheets>()) {}

TSpreadSheetFile::~TSpreadSheetFile() = default;

void TSpreadSheetFile::PrepareLoad() {
    Sheets->ClearSheets();
    InstallDefaultHandlers();
}

void TSpreadSheetFile::InstallDefaultHandlers() {
    // Each default is bound only when the event is empty, so handlers assigned before loading are
    // kept. bind_front captures this, so a bound default must not be called after the object is
    // destroyed.
    if (!OnDimensions) OnDimensions = std::bind_front(&TSpreadSheetFile::DefaultDimensions, this);
    if (!OnCellValue) OnCellValue = std::bind_front(&TSpreadSheetFile::DefaultCellValue, this);
    if (!OnGetCellValue)
        OnGetCellValue = std::bind_front(&TSpreadSheetFile::DefaultGetCellValue, this);
    if (!OnSheet) OnSheet = std::bind_front(&TSpreadSheetFile::DefaultSheet, this);
    if (!OnSheetName) OnSheetName = std::bind_front(&TSpreadSheetFile::DefaultSheetName, this);
    if (!OnColumnWidth)
        OnColumnWidth = std::bind_front(&TSpreadSheetFile::DefaultColumnWidth, this);
    if (!OnRowHeight) OnRowHeight = std::bind_front(&TSpreadSheetFile::DefaultRowHeight, this);
}

// The base holds no blobs, so any block number gives an empty result.
std::string TSpreadSheetFile::ReadBlob(std::int64_t, std::int32_t) {
    return {};
}

std::u16string TSpreadSheetFile::ReadWideBlob(std::int64_t, std::int32_t) {
    return {};
}

void TSpreadSheetFile::LoadStream(FileStream& stream) {
    ParseStream(stream);
}

namespace {

bool IsBlankOrControl(char16_t c) {
    return c <= 0x20;
}

// An empty name counts as blank, because the loop finds no character above 0x20 to reject it.
bool IsBlankName(const std::u16string& name) {
    for (char16_t c : name)
        if (!IsBlankOrControl(c)) return false;
    return true;
}

} // namespace

// Blankness is tested on the UTF-16 name, while existence is tested on its converted form. For
// example, u" \t" is blank and raises FileNotDefined before any lookup.
void TSpreadSheetFile::LoadFromFile(const std::u16string& fileName) {
    std::string name;
    Utf16ToAnsi(fileName, name);
    if (CheckFileExists) {
        if (IsBlankName(fileName)) throw EQzIFileException(std::string(impcnst::FileNotDefined));
        if (!FileExists(name))
            throw EQzIFileException(FormatMessage(impcnst::FileDoesNotExist, name));
    }
    FileName = name;
    PrepareLoad();
}

void TSpreadSheetFile::ParseStream(FileStream&) {
    PrepareLoad();
}

void TSpreadSheetFile::LoadFromStream(FileStream& stream) {
    // Some producers put a 12-byte block starting with "BDOC" before the
    // data; only its signature is examined.
    constexpr std::size_t PrefixSize = 12;
    constexpr char Signature[] = {'B', 'D', 'O', 'C'};
    char prefix[PrefixSize];
    // Only the first four of the twelve bytes are compared. When they differ, the seek back by
    // twelve returns the stream to where the read began, so LoadStream sees the data from its
    // start.
    stream.ReadExact(prefix, PrefixSize);
    if (std::memcmp(prefix, Signature, sizeof Signature) != 0)
        stream.Seek(-std::int64_t(PrefixSize), SEEK_CUR);
    LoadStream(stream);
}

void TSpreadSheetFile::BeforeParse() {
    CurrentRow = -1;
}

void TSpreadSheetFile::AfterParse() {}

// The base accepts any index as reachable.
bool TSpreadSheetFile::SeekRecord(std::int64_t) {
    return true;
}

std::int32_t TSpreadSheetFile::GetColumnIndex(const std::string& name) {
    // Letter lookup applies only to nkAlphabet; any other kind gives -1.
    if (NameKind != nkAlphabet) return -1;
    return ColumnIndexFromLetters(name, Sheets->Sheet(SheetIndex).Cells.ColCount);
}

void TSpreadSheetFile::GetColumnNames(TStringList& list, const std::string& names) {
    list.clear();
    if (NameKind != nkAlphabet) return;
    FillColumnNames(Sheets->Sheet(SheetIndex).Cells.ColCount, names, list);
}

void TSpreadSheetFile::ReportProgress(std::int64_t position, std::int64_t total) {
    if (ProgressProc) ProgressProc(position, total);
    if (OnLoadProgress) OnLoadProgress(this, position, total);
}

void TSpreadSheetFile::SetRowStatus(std::int32_t sheetNo, std::int32_t row, TQzIRowStatus status) {
    // Once per record: the sheet is looked up directly when it exists.
    TSpreadSheet* sheet = Sheets->OrNil(sheetNo);
    if (sheet == nullptr) sheet = &Sheets->Sheet(sheetNo);
    // The status is stored only on a row that exists, but the event is raised either way.
    if (TSpreadSheetRow* r = sheet->Cells.OrNil(row)) r->Status = status;
    if (OnRecordStatusChanged) OnRecordStatusChanged(this, sheetNo, row, status);
}

// ---------------------------------------------------------------------------
// Default handlers

void TSpreadSheetFile::DefaultDimensions(Sender, std::int32_t SheetNo, std::int32_t,
                                         std::int32_t LastRow, std::int32_t,
                                         std::int32_t LastColumn) {
    TSpreadSheetCells& cells = Sheets->Sheet(SheetNo).Cells;
    cells.DeclaredRowCount = LastRow;
    // Only the column count is clipped to Range: LastColumn 300 with LastCol 255 gives 255, while
    // LastRow is taken as given.
    cells.DeclaredColCount = LastColumn > Range->LastCol ? Range->LastCol : LastColumn;
    // Unless the cells track their own dimensions, the real counts take the declared ones.
    if (!cells.TrackDimensions) {
        cells.RowCount = cells.DeclaredRowCount;
        cells.ColCount = cells.DeclaredColCount;
    }
}

void TSpreadSheetFile::DefaultCellValue(Sender, std::int32_t SheetNo, std::int32_t Row,
                                        std::int32_t Column, std::int32_t FormatIndex,
                                        const Value& Value_, TAlignment Alignment,
                                        TQzICellType CellType) {
    // Cells past Range are dropped with no error. With LastRow 100, a cell at row 101 is never
    // stored.
    if (Column > Range->LastCol || Row > Range->LastRow) return;
    try {
        Sheets->Sheet(SheetNo).Cells.SetCell(Column, Row, Value_, Alignment, FormatIndex, CellType);
    } catch (const std::exception&) {
        // A cell that cannot be stored is dropped; loading goes on.
    }
}

void TSpreadSheetFile::DefaultGetCellValue(Sender, std::int32_t SheetNo, std::int32_t Row,
                                           std::int32_t Column, Value& Value_) {
    Value_ = Sheets->Sheet(SheetNo).Cells.ValueAt(Column, Row);
}

void TSpreadSheetFile::DefaultSheet(Sender, const std::u16string& Caption, std::int32_t Index,
                                    bool& Skip) {
    // With SheetIndex -1, Skip keeps the caller's value; otherwise every sheet but the chosen one
    // is skipped. The sheet is still added and captioned either way.
    if (SheetIndex > -1) Skip = SheetIndex != Index;
    const std::int32_t added = Sheets->AddSheet();
    Sheets->Get(added)->Caption = Caption;
}

void TSpreadSheetFile::DefaultSheetName(Sender, const std::u16string& Caption, std::int32_t Index) {
    // A name for an index with no sheet is ignored.
    if (TSpreadSheet* sheet = Sheets->OrNil(Index)) sheet->Caption = Caption;
}

void TSpreadSheetFile::DefaultColumnWidth(Sender, std::int32_t SheetNo, std::int32_t ColumnNo,
                                          std::int32_t Width) {
    if (ColumnNo < 0) RaiseListIndexError(ColumnNo);
    std::vector<std::int32_t>& widths = Sheets->Sheet(SheetNo).ColumnWidths;
    // Widths grow to ColumnNo+1 entries, and the gap is filled with zero. ColumnNo 4 on two
    // entries makes five, with entries 2 and 3 set to 0.
    if (std::size_t(ColumnNo) >= widths.size()) widths.resize(std::size_t(ColumnNo) + 1);
    widths[std::size_t(ColumnNo)] = Width;
}

void TSpreadSheetFile::DefaultRowHeight(Sender, std::int32_t SheetNo, std::int32_t RowNo,
                                        std::int32_t Height) {
    // A negative row number raises before any row is looked up.
    if (RowNo < 0) RaiseListIndexError(RowNo);
    ExistingRow(Sheets->Sheet(SheetNo).Cells, RowNo).Height = Height;
}

} // namespace ostrane
