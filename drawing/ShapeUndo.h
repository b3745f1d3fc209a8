// The drawing editor's undo records: each holds the state of one shape from before a change and
// puts it back with Apply. The canvas keeps them on its undo and redo stacks (per drawing
// frame) and makes the record of the current state before it applies one (Capture). A
// CDeleteShapeUndo owns the shape it took out of its frame; every other record points at a shape
// its frame owns. UI thread.
#pragma once

#include <cstdint>
#include <memory>

class CShape;
class CImageShape;

class CUndo {
public:
    explicit CUndo(CShape* s) : shape(s) {}
    virtual ~CUndo() = default;
    CUndo(const CUndo&) = delete;
    CUndo& operator=(const CUndo&) = delete;

    virtual void Apply() = 0;
    // A record of the same kind holding the shape's state now (null for the create and delete
    // records, which the canvas turns into each other).
    virtual std::unique_ptr<CUndo> Capture() const = 0;

    CShape* shape;  // not owned (but see CDeleteShapeUndo)
};

class CColorUndo : public CUndo {
public:
    CColorUndo(CShape* s, uint32_t storedColour) : CUndo(s), colour(storedColour) {}
    void Apply() override;
    std::unique_ptr<CUndo> Capture() const override;
    uint32_t colour;
};

// Start and end, and a Bezier's knots. Applying it to a segment pulls its neighbours and its
// list's ends along, so the chain stays joined (also across the closing joint).
class CShapeMoveUndo : public CUndo {
public:
    explicit CShapeMoveUndo(CShape* s);
    void Apply() override;
    std::unique_ptr<CUndo> Capture() const override { return std::make_unique<CShapeMoveUndo>(shape); }
    int32_t startX, startY, endX, endY;
    int32_t knot1X = 0, knot1Y = 0, knot2X = 0, knot2Y = 0;
};

class CImageUndo : public CUndo {
public:
    CImageUndo(CShape* s, int32_t x, int32_t y, float z) : CUndo(s), centerX(x), centerY(y), zoom(z) {}
    void Apply() override;
    std::unique_ptr<CUndo> Capture() const override;
    int32_t centerX, centerY;
    float zoom;
};

class CNewShapeUndo : public CUndo {
public:
    using CUndo::CUndo;
    void Apply() override {}
    std::unique_ptr<CUndo> Capture() const override { return nullptr; }
};

class CDeleteShapeUndo : public CUndo {
public:
    explicit CDeleteShapeUndo(std::unique_ptr<CShape> removed);
    ~CDeleteShapeUndo() override;
    void Apply() override {}
    std::unique_ptr<CUndo> Capture() const override { return nullptr; }
    // Hands the shape back (to its frame).
    std::unique_ptr<CShape> Release();

private:
    std::unique_ptr<CShape> m_owned;
};

class CRadiusPercentageUndo : public CUndo {
public:
    CRadiusPercentageUndo(CShape* s, int32_t v) : CUndo(s), value(v) {}
    void Apply() override;
    std::unique_ptr<CUndo> Capture() const override;
    int32_t value;
};

class CUseSecondaryUndo : public CUndo {
public:
    CUseSecondaryUndo(CShape* s, bool on) : CUndo(s), value(on ? 1 : 0) {}
    void Apply() override;
    std::unique_ptr<CUndo> Capture() const override;
    int16_t value;
};

class CRingPointsUndo : public CUndo {
public:
    CRingPointsUndo(CShape* s, int32_t v) : CUndo(s), value(v) {}
    void Apply() override;
    std::unique_ptr<CUndo> Capture() const override;
    int32_t value;
};

class CRotationOffsetUndo : public CUndo {
public:
    CRotationOffsetUndo(CShape* s, int32_t v) : CUndo(s), value(v) {}
    void Apply() override;
    std::unique_ptr<CUndo> Capture() const override;
    int32_t value;
};
