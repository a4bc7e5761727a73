// SPDX-License-Identifier: GPL-3.0-or-later
// A container with a flat look: a face in one colour (or the parent's picture),
// a one-pixel frame in two colours and an optional one-line caption.
#pragma once

#include "flat/FlatUtilitys.h"

#include <QWidget>
#include <functional>

// Keeps what the panel looks like in plain fields and paints from them: setters store a value and
// ask for an update, and paintEvent hands a painter to Paint, which composes the picture off
// screen and copies it over. The face colour either follows the parent or is its own. SetColor
// with a new colour ends the following, and SetParentColor(true) takes it up again. Whenever the
// face colour changes after construction, the children are notified, so that those which follow it
// can do the same.
class TFlatPanel : public QWidget, public FlatColorSource {
    Q_OBJECT

public:
    explicit TFlatPanel(QWidget* parent = nullptr);

    bool Transparent() const { return fTransparent; }
    void SetTransparent(bool value);
    TColor ColorHighLight() const { return fColorHighLight; }
    void SetColorHighLight(TColor value) { SetFrameColor(HighLightIndex, value); }
    TColor ColorShadow() const { return fColorShadow; }
    void SetColorShadow(TColor value) { SetFrameColor(ShadowIndex, value); }

    TColor Color() const { return fColor; }
    void SetColor(TColor value);
    bool ParentColor() const { return fParentColor; }
    void SetParentColor(bool value);
    QString Caption() const { return fCaption; }
    void SetCaption(const QString& value);
    TAlignment Alignment() const { return fAlignment; }
    void SetAlignment(TAlignment value);
    bool TabStop() const { return focusPolicy() != Qt::NoFocus; }
    void SetTabStop(bool value);

    TColor FlatColor() const override { return fColor; }

    // Both handlers may be left empty, and the mouse events then call nothing.
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;

protected:
    bool event(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    enum FrameColorIndex { HighLightIndex, ShadowIndex };
    void SetFrameColor(FrameColorIndex index, TColor value);
    void TakeParentColor();
    void Paint(QPainter& screen);

    bool fTransparent = false;
    TColor fColorHighLight;
    TColor fColorShadow;
    TColor fColor = clBtnFace;
    bool fParentColor = true;
    QString fCaption;
    TAlignment fAlignment = taCenter;
};
