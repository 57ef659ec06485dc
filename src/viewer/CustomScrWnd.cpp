#include "viewer/CustomScrWnd.h"

#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include "settings/AppState.h"
#include "widgets/WxImages.h"
#include "viewer/ViewerDialog.h"

namespace {

constexpr double kMenuZoomStep = 0.3;
constexpr double kFineZoomStep = 0.1;
constexpr int kTimerPeriodMs = 30;
// Outline of changed regions: a blue that stands out on the red marks and
// on the faded grey page, and differs from the zoom region's black.
const wxColour kChangeOutline(0, 90, 255);
// Masks: hatched in a violet that is neither the red of the marks, the
// blue of the change outlines nor the grey of the page.
const wxColour kMaskColour(140, 0, 170);
// A press that moves less than this many pane pixels is a click.
constexpr int kDragThreshold = 3;

// Scroll bars are allowed but never needed: the panes have no virtual size.
// The smallest side of an image pane: more than a GTK scroll bar needs.
constexpr int kPaneMinimum = 64;

void SetUpPane(wxScrolledWindow* pane)
{
    pane->SetScrollRate(5, 5);
    // The pane carries (hidden) scroll bars, which GTK cannot lay out in
    // less than their own minimum length: a pane squeezed below it makes
    // GTK complain on every layout ("gtk_box_gadget_distribute ...
    // GtkScrollbar"). A smaller window lets the pane overflow instead.
    pane->SetMinSize(wxSize(kPaneMinimum, kPaneMinimum));
    // Painting covers every pixel itself (picture plus cleared margins), so
    // the toolkit never erases first and nothing flickers.
    pane->SetBackgroundStyle(wxBG_STYLE_PAINT);
}

void ClearRect(wxDC& dc, const wxColour& colour, const wxRect& rect)
{
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(colour));
    dc.DrawRectangle(rect);
}

void ClearAll(wxDC& dc, wxWindow* pane)
{
    const wxSize size = pane->GetClientSize();
    ClearRect(dc, pane->GetBackgroundColour(), wxRect(size));
}

// Draws the visible part of a placement and clears what it leaves
// uncovered. Nothing to draw clears the whole pane.
void DrawPlacement(wxDC& dc, wxWindow* pane, const RgbImage& image, const Placement& placement)
{
    const wxSize size = pane->GetClientSize();
    IntPoint at;
    const RgbImage part = ScaleVisiblePart(image, placement, size.x, size.y, at);
    if (!part.IsOk()) {
        ClearAll(dc, pane);
        return;
    }
    for (const IntRect& r : UncoveredParts(IntRect(at, part.GetSize()), size.x, size.y))
        ClearRect(dc, pane->GetBackgroundColour(), ToWxRect(r));
    // The toolkit's image borrows the part's pixels for the bitmap's making.
    const wxImage shown(part.GetWidth(), part.GetHeight(), part.GetData(), true);
    dc.DrawBitmap(wxBitmap(shown), ToWxPoint(at));
}

// Draws the masks over a pane showing `placement`.
void DrawMasks(wxDC& dc, const Placement& placement, const ShownMasks& masks)
{
    for (size_t i = 0; i < masks.areas.size(); ++i) {
        const MaskArea& a = masks.areas[i];
        if (a.Empty())
            continue;
        const bool selected = int(i) == masks.selected;
        dc.SetBrush(wxBrush(kMaskColour, wxBRUSHSTYLE_BDIAGONAL_HATCH));
        dc.SetPen(wxPen(kMaskColour, selected ? 3 : 1, wxPENSTYLE_SOLID));
        dc.DrawRectangle(ToWxRect(PaneRectOf(placement, a.x0, a.y0, a.x1, a.y1)));
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Overview pane

// clang-format off
wxBEGIN_EVENT_TABLE(CustomScrWnd_1, wxScrolledWindow)
    EVT_PAINT(CustomScrWnd_1::OnPaint)
    EVT_SIZE(CustomScrWnd_1::OnSize)
    EVT_ERASE_BACKGROUND(CustomScrWnd_1::OnEraseBackground)
    EVT_MOUSE_EVENTS(CustomScrWnd_1::OnMouse)
    EVT_MENU(kZoomInId, CustomScrWnd_1::OnZoomIn)
    EVT_MENU(kZoomOutId, CustomScrWnd_1::OnZoomOut)
    EVT_KEY_DOWN(CustomScrWnd_1::OnKeyDown)
    EVT_KEY_UP(CustomScrWnd_1::OnKeyUp)
    EVT_TIMER(kZoomTimerId, CustomScrWnd_1::OnTimer)
    EVT_ACTIVATE(CustomScrWnd_1::OnActivate)
    EVT_SET_FOCUS(CustomScrWnd_1::OnSetFocus)
    EVT_MOUSE_CAPTURE_LOST(CustomScrWnd_1::OnCaptureLost)
wxEND_EVENT_TABLE()
// clang-format on

CustomScrWnd_1::CustomScrWnd_1(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                               const wxSize& size, long style)
    : wxScrolledWindow(parent, id, pos, size, style, "panel"),
      zoomTimer(std::make_unique<wxTimer>(this, kZoomTimerId)), viewer(parent)
{
    SetUpPane(this);
    zoom.clearOnPaint = true;
    Refresh();
    zoomTimer->Start(kTimerPeriodMs);
}

CustomScrWnd_1::~CustomScrWnd_1()
{
    zoomTimer->Stop();
}

void CustomScrWnd_1::SetViewer(ViewerDialog* dialog)
{
    viewerDialog = dialog;
    if (dialog)
        viewer = dialog;
}

void CustomScrWnd_1::SetDetailPanes(CustomScrWnd_3* left, CustomScrWnd_3* right,
                                    CustomScrWnd_2* diff)
{
    leftPagePane = left;
    rightPagePane = right;
    diffDetailPane = diff;
}

void CustomScrWnd_1::KeyPressed()
{
    if (!keyHeld && leftPagePane)
        leftPagePane->ToggleImage();
    keyHeld = true;
}

void CustomScrWnd_1::KeyReleased()
{
    if (keyHeld && leftPagePane)
        leftPagePane->ToggleImage();
    keyHeld = false;
}

void CustomScrWnd_1::StepZoom(double rootDelta)
{
    zoom.zoomRoot += rootDelta;
    ApplyZoomLimits(zoom);
    RepaintViewer();
}

void CustomScrWnd_1::SetChanges(std::vector<ChangedRegion> regions, int current)
{
    changes = std::move(regions);
    currentChange = current;
    changeCentre.reset();
    Refresh(false);
}

void CustomScrWnd_1::CentreOnChange(const ChangedRegion& change)
{
    changeCentre = wxPoint2DDouble(change.x + change.width / 2.0, change.y + change.height / 2.0);
    pendingCentre = changeCentre;
    RepaintViewer();
}

bool CustomScrWnd_1::UpdateRegion(OverviewLayout& layout)
{
    const RgbImage& diff = shownImages.diff;
    if (!diff.IsOk())
        return false;
    const wxSize size = GetClientSize();
    if (pendingCentre && CentreOnImagePoint(zoom, pendingCentre->m_x, pendingCentre->m_y,
                                            diff.GetWidth(), diff.GetHeight(), size.x, size.y))
        pendingCentre.reset();
    layout = LayOutOverview(zoom, diff.GetWidth(), diff.GetHeight(), size.x, size.y);
    if (!layout.valid)
        return false;
    const ImageRegion& r = layout.region;
    if (leftPagePane)
        leftPagePane->SetRegion(r.x0, r.y0, r.x1, r.y1);
    if (rightPagePane)
        rightPagePane->SetRegion(r.x0, r.y0, r.x1, r.y1);
    if (diffDetailPane)
        diffDetailPane->SetRegion(r.x0, r.y0, r.x1, r.y1);
    return true;
}

void CustomScrWnd_1::RepaintViewer()
{
    // The detail panes get the new region now, so that they paint it in
    // the same repaint as the overview instead of one frame late.
    OverviewLayout layout;
    UpdateRegion(layout);
    if (viewer)
        viewer->Refresh(false);
}

void CustomScrWnd_1::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    const RgbImage& diff = shownImages.diff;
    if (!diff.IsOk()) {
        ClearAll(dc, this);
        zoom.clearOnPaint = true;
        return;
    }
    if (zoom.clearOnPaint)
        ClearAll(dc, this);
    OverviewLayout layout;
    if (!UpdateRegion(layout)) {
        ClearAll(dc, this);
        zoom.clearOnPaint = true;
        return;
    }
    picture.valid = true;
    picture.source = IntRect(0, 0, diff.GetWidth(), diff.GetHeight());
    picture.target = layout.picture;
    DrawPlacement(dc, this, diff, picture);
    DrawMasks(dc, picture, masks);

    // The changed regions, the one the change buttons went to bolder.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    for (size_t i = 0; i < changes.size(); ++i) {
        const ChangedRegion& c = changes[i];
        const bool current = int(i) == currentChange;
        dc.SetPen(wxPen(kChangeOutline, current ? 2 : 1, wxPENSTYLE_SOLID));
        dc.DrawRectangle(ToWxRect(OverviewOutlineOf(layout, zoom, c.x, c.y, c.width, c.height)));
    }

    dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(ToWxRect(layout.outline));

    // The mask being drawn.
    if (dragFrom) {
        dc.SetPen(wxPen(kMaskColour, 1, wxPENSTYLE_SHORT_DASH));
        dc.DrawRectangle(ToWxRect(
            PaneRectOf(picture, std::min(dragFrom->x, dragTo.x), std::min(dragFrom->y, dragTo.y),
                       std::max(dragFrom->x, dragTo.x) + 1, std::max(dragFrom->y, dragTo.y) + 1)));
    }
    zoom.clearOnPaint = true;
}

void CustomScrWnd_1::OnSize(wxSizeEvent& event)
{
    // The centre is kept in overview pixels, which change with the pane's
    // size: a region put on a change stays on it (the viewer maximises
    // itself after showing its first page).
    if (changeCentre)
        pendingCentre = changeCentre;
    if (shownImages.diff.IsOk()) {
        zoom.clearOnPaint = true;
        Refresh(false);
    }
    event.Skip();
}

void CustomScrWnd_1::OnEraseBackground(wxEraseEvent& event)
{
    if (zoom.clearOnPaint) {
        if (wxDC* dc = event.GetDC()) {
            dc->SetBackground(wxBrush(GetBackgroundColour()));
            dc->Clear();
        }
    }
}

void CustomScrWnd_1::OnMouse(wxMouseEvent& event)
{
    if (!shownImages.diff.IsOk()) {
        event.Skip();
        return;
    }
    if (event.GetEventType() == wxEVT_MOUSEWHEEL) {
        StepZoom(event.GetWheelRotation() > 0 ? kFineZoomStep : -kFineZoomStep);
        return;
    }
    if (event.RightDown()) {
        if (wxGetKeyState(WXK_CONTROL)) {
            wxMenu menu;
            menu.Append(kZoomInId, "Zoom in");
            menu.Append(kZoomOutId, "Zoom out");
            PopupMenu(&menu, event.GetPosition());
            // The menu swallows the release of the Ctrl key that opened it,
            // which flipped the left pane: flip it back now, or it would
            // keep showing the other document under this one's label.
            KeyReleased();
        } else if (viewerDialog) {
            viewerDialog->GoNext();
        }
        return;
    }
    if (maskMode && (event.LeftDown() || event.LeftUp() || event.Dragging())) {
        MaskMouse(event);
        return;
    }
    if (event.LeftDown() || (event.Dragging() && event.LeftIsDown())) {
        const wxSize size = GetClientSize();
        changeCentre.reset();
        pendingCentre.reset();
        CentreOn(zoom, event.GetX(), event.GetY(), size.x, size.y);
        RepaintViewer();
    }
    event.Skip();
}

void CustomScrWnd_1::MaskMouse(const wxMouseEvent& event)
{
    IntPoint at;
    if (!ImagePixelAt(picture, event.GetX(), event.GetY(), at))
        return;
    const wxPoint pixel = ToWxPoint(at);
    if (event.LeftDown()) {
        dragFrom = pixel;
        dragFromPane = event.GetPosition();
        dragTo = pixel;
        if (!HasCapture())
            CaptureMouse();
        return;
    }
    if (!dragFrom)
        return;
    dragTo = pixel;
    if (!event.LeftUp()) {
        Refresh(false);
        return;
    }
    if (HasCapture())
        ReleaseMouse();
    const wxPoint from = *dragFrom;
    dragFrom.reset();
    const wxPoint moved = event.GetPosition() - dragFromPane;
    const bool drawn = std::abs(moved.x) >= kDragThreshold || std::abs(moved.y) >= kDragThreshold;
    if (viewerDialog) {
        if (drawn)
            viewerDialog->AddMask(from, pixel);
        else
            viewerDialog->SelectMaskAt(pixel);
    }
    Refresh(false);
}

void CustomScrWnd_1::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    dragFrom.reset();
    Refresh(false);
}

void CustomScrWnd_1::SetMasks(ShownMasks shown)
{
    masks = std::move(shown);
    for (RegionPane* pane :
         {static_cast<RegionPane*>(leftPagePane), static_cast<RegionPane*>(rightPagePane),
          static_cast<RegionPane*>(diffDetailPane)})
        if (pane)
            pane->ShowMasks(&masks);
    zoom.clearOnPaint = true;
    RepaintViewer();
}

void CustomScrWnd_1::SetMaskMode(bool on)
{
    maskMode = on;
    if (!on && dragFrom) {
        dragFrom.reset();
        if (HasCapture())
            ReleaseMouse();
    }
    SetCursor(on ? wxCursor(wxCURSOR_CROSS) : wxNullCursor);
}

void CustomScrWnd_1::OnZoomIn(wxCommandEvent&)
{
    StepZoom(kMenuZoomStep);
}

void CustomScrWnd_1::OnZoomOut(wxCommandEvent&)
{
    StepZoom(-kMenuZoomStep);
}

namespace {

// Tab and Shift+Tab move the focus on; they never flip.
bool IsTabKey(const wxKeyEvent& event)
{
    return event.GetKeyCode() == WXK_TAB || event.GetKeyCode() == WXK_NUMPAD_TAB;
}

}  // namespace

void CustomScrWnd_1::OnKeyDown(wxKeyEvent& event)
{
    if (IsTabKey(event)) {
        event.Skip();
        return;
    }
    KeyPressed();
    // Alt combinations go on to the viewer's mnemonics.
    if (event.AltDown())
        event.Skip();
}

void CustomScrWnd_1::OnKeyUp(wxKeyEvent& event)
{
    if (IsTabKey(event)) {
        event.Skip();
        return;
    }
    KeyReleased();
    if (event.AltDown())
        event.Skip();
}

void CustomScrWnd_1::OnTimer(wxTimerEvent&)
{
    // The first page opens slightly magnified, as soon as there is one.
    if (!shownImages.diff.IsOk())
        return;
    zoomTimer->Stop();
    StepZoom(kFineZoomStep);
}

void CustomScrWnd_1::OnActivate(wxActivateEvent& event)
{
    zoom.clearOnPaint = true;
    Refresh(false);
    event.Skip();
}

void CustomScrWnd_1::OnSetFocus(wxFocusEvent& event)
{
    zoom.clearOnPaint = true;
    RepaintViewer();
    event.Skip();
}

// ---------------------------------------------------------------------------
// Panes that only paint

// clang-format off
wxBEGIN_EVENT_TABLE(ImagePane, wxScrolledWindow)
    EVT_SIZE(ImagePane::OnSize)
    EVT_ERASE_BACKGROUND(ImagePane::OnEraseBackground)
    EVT_ACTIVATE(ImagePane::OnActivate)
    EVT_SET_FOCUS(ImagePane::OnSetFocus)
wxEND_EVENT_TABLE()
// clang-format on

ImagePane::ImagePane(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                     long style)
    : wxScrolledWindow(parent, id, pos, size, style, "panel")
{
    SetUpPane(this);
}

void ImagePane::OnSize(wxSizeEvent& event)
{
    Refresh(false);
    event.Skip();
}

void ImagePane::OnEraseBackground(wxEraseEvent&) {}

void ImagePane::OnActivate(wxActivateEvent& event)
{
    Refresh(false);
    event.Skip();
}

void ImagePane::OnSetFocus(wxFocusEvent& event)
{
    Refresh(false);
    event.Skip();
}

void RegionPane::SetRegion(int x0, int y0, int x1, int y1)
{
    region = {x0, y0, x1, y1};
}

void RegionPane::PaintRegion(const RgbImage& image)
{
    wxPaintDC dc(this);
    if (!image.IsOk()) {
        ClearAll(dc, this);
        return;
    }
    const wxSize size = GetClientSize();
    const Placement placement =
        PlaceDetail(region, image.GetWidth(), image.GetHeight(), size.x, size.y, alignBottomRight);
    DrawPlacement(dc, this, image, placement);
    if (masks)
        DrawMasks(dc, placement, *masks);
}

// ---------------------------------------------------------------------------
// Difference detail pane

// clang-format off
wxBEGIN_EVENT_TABLE(CustomScrWnd_2, RegionPane)
    EVT_PAINT(CustomScrWnd_2::OnPaint)
wxEND_EVENT_TABLE()
// clang-format on

CustomScrWnd_2::CustomScrWnd_2(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                               const wxSize& size, long style)
    : RegionPane(parent, id, pos, size, style)
{
}

void CustomScrWnd_2::OnPaint(wxPaintEvent&)
{
    PaintRegion(shownImages.diff);
}

// ---------------------------------------------------------------------------
// Page pane

// clang-format off
wxBEGIN_EVENT_TABLE(CustomScrWnd_3, RegionPane)
    EVT_PAINT(CustomScrWnd_3::OnPaint)
wxEND_EVENT_TABLE()
// clang-format on

CustomScrWnd_3::CustomScrWnd_3(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                               const wxSize& size, long style)
    : RegionPane(parent, id, pos, size, style)
{
}

void CustomScrWnd_3::ToggleImage()
{
    showFirst = !showFirst;
    Refresh(false);
}

void CustomScrWnd_3::MakeLeftPane()
{
    alignBottomRight = true;
    showFirst = !showFirst;
}

void CustomScrWnd_3::OnPaint(wxPaintEvent&)
{
    // Both page images or none: a half-loaded page would flip to nothing.
    static const RgbImage none;
    const bool both = shownImages.first.IsOk() && shownImages.second.IsOk();
    PaintRegion(!both ? none : showFirst ? shownImages.first : shownImages.second);
}

// ---------------------------------------------------------------------------
// Preview pane

// clang-format off
wxBEGIN_EVENT_TABLE(CustomScrWnd_4, ImagePane)
    EVT_PAINT(CustomScrWnd_4::OnPaint)
wxEND_EVENT_TABLE()
// clang-format on

CustomScrWnd_4::CustomScrWnd_4(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                               const wxSize& size, long style)
    : ImagePane(parent, id, pos, size, style)
{
}

void CustomScrWnd_4::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (!image.IsOk()) {
        ClearAll(dc, this);
        return;
    }
    const wxSize size = GetClientSize();
    DrawPlacement(dc, this, image,
                  PlacePreview(image.GetWidth(), image.GetHeight(), size.x, size.y));
}
