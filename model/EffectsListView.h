// What the effect actions ask of the effects list of the element configuration window: a list
// of rows, each showing a frame source or an effect (name, picture) and carrying it as its data.
// For an animation row 0 is its frame source, then one row per effect in chain order; for an
// effect element only the effects. The window implements it and tests fake it. UI thread only.
#pragma once

#include <cstdint>
#include <string>

class CConfigurable;
class CEffectsElementBase;

class IEffectsListView {
public:
    // The index of the new last row.
    virtual int32_t AppendRow(const std::wstring& name, int32_t image, CConfigurable* data) = 0;
    virtual void InsertRow(int32_t row, const std::wstring& name, int32_t image, CConfigurable* data) = 0;
    virtual void DeleteRow(int32_t row) = 0;
    // Selects one row; -1 selects none.
    virtual void SelectRow(int32_t row) = 0;
    // -1 when no row is selected.
    virtual int32_t FirstSelectedRow() const = 0;
    virtual int32_t RowCount() const = 0;
    // The object a row carries; null for a row that does not exist.
    virtual CConfigurable* RowData(int32_t row) const = 0;
    // Fills the list again with element's rows and selects the row carrying selected (none when
    // null or not shown).
    virtual void ShowElement(const CEffectsElementBase& element, const CConfigurable* selected) = 0;

protected:
    ~IEffectsListView() = default;
};
