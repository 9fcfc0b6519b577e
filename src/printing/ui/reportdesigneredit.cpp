// The designer's editing operations, each one step of undo, and the
// clipboard (copy, cut, paste of objects).
#include "reportdesigner.h"

#include "banditem.h"
#include "objectitem.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QSet>

#include <algorithm>
#include <tuple>

namespace {

// Each paste into the copied objects' own band advances this far both right and down. After one
// copy, three pastes land 2, 4 and 6 mm from the originals.
constexpr double PasteStep = 2; // mm each paste into the copied objects' own band moves on
// The clipboard format that carries the designer's own object JSON. When it is absent, paste falls
// back to the clipboard's plain text.
const QString ObjectsMime = QStringLiteral("application/x-mvsale-report-objects");

} // namespace

ObjectRef ReportDesigner::addObject(ObjectType type, BandType band, const QPointF &posMm, const QString &text,
                                    const QByteArray &imageData, int child)
{
    // A band that does not exist yet is created with a height of 8 mm, so an object can be added
    // to any band type.
    if (!m_template.band(band)) {
        Band b;
        b.type = band;
        b.height = 8;
        m_template.bands.append(b);
    }
    // A child index past the end falls back to the band itself. A negative index already means the
    // band itself.
    if (child >= m_template.band(band)->children.size())
        child = -1;
    const Band *target = child < 0 ? m_template.band(band) : &m_template.band(band)->children.at(child);
    // The new object's index is the band's object count before the change, which is the slot the
    // append below fills.
    ObjectRef ref{band, child, int(target->objects.size())};
    pushChange(QStringLiteral("添加对象"), [&](ReportTemplate &t) {
        Band *into = bandOf(ref, t);
        ReportObject o;
        o.type = type;
        const QString prefix = type == ObjectType::Text ? QStringLiteral("txt") : QStringLiteral("obj");
        // The name numbers all objects in the template. With four objects already there, a new
        // text object is named "txt5".
        o.name = prefix + QString::number(t.allObjects().size() + 1);
        // The default height follows the band's height, clamped to 1–6 mm. A 10 mm band gives 6
        // and a 0.5 mm band gives 1.
        const double h = qMin(6.0, qMax(1.0, into->height));
        switch (type) {
        case ObjectType::Text:
            o.geometry = QRectF(posMm, QSizeF(30, h));
            o.text = text.isEmpty() ? QStringLiteral("文本") : text;
            o.font.size = 9;
            break;
        case ObjectType::Line:
            // A line is created with zero height, which makes it horizontal.
            o.geometry = QRectF(posMm, QSizeF(40, 0));
            break;
        case ObjectType::Rect:
            o.geometry = QRectF(posMm, QSizeF(30, h));
            break;
        case ObjectType::Image:
            o.geometry = QRectF(posMm, QSizeF(30, h));
            o.imageData = imageData;
            break;
        case ObjectType::Barcode:
            o.geometry = QRectF(posMm, QSizeF(40, h));
            o.text = text.isEmpty() ? QStringLiteral("[从表.\"条码\"]") : text;
            break;
        }
        // Only the top-left corner is snapped to the grid; the default size is kept as set above.
        o.geometry.moveTopLeft(QPointF(snapped(posMm.x()), snapped(posMm.y())));
        into->objects.append(o);
    });
    select({ref});
    return ref;
}

void ReportDesigner::addBand(BandType type)
{
    // A template holds at most one band of each type, so adding an existing one does nothing.
    if (m_template.band(type))
        return;
    pushChange(QStringLiteral("添加报表带"), [&](ReportTemplate &t) {
        Band b;
        b.type = type;
        b.height = 10;
        t.bands.append(b);
    });
    // The new band becomes the target for later additions and pastes, and the panel is refreshed
    // to show it.
    m_currentBand = type;
    updateProperties();
}

void ReportDesigner::addChildBand(BandType parent)
{
    if (!m_template.band(parent))
        return;
    pushChange(QStringLiteral("添加子带"), [&](ReportTemplate &t) {
        Band c;
        // A child band carries its parent's type; it is told apart by its index in the parent's
        // children.
        c.type = parent;
        c.height = 6;
        t.band(parent)->children.append(c);
    });
}

void ReportDesigner::removeBand(BandType type)
{
    if (!m_template.band(type))
        return;
    pushChange(QStringLiteral("删除报表带"), [&](ReportTemplate &t) {
        // Every band of that type is removed, along with its child bands and all their objects.
        t.bands.removeIf([type](const Band &b) { return b.type == type; });
    });
}

void ReportDesigner::dropText(const QPointF &scenePos, const QString &text)
{
    // The band (or child band) under the drop point; below the last band the
    // nearest one above.
    BandItem *target = nullptr;
    // The chosen band is the one with the lowest top that still lies at or above the drop point.
    // The small tolerance counts a drop exactly on a top edge as inside that band.
    for (BandItem *b : m_bands)
        if (scenePos.y() >= b->pos().y() - 1e-6 && (!target || b->pos().y() >= target->pos().y()))
            target = b;
    // A drop above the first band goes to the first band.
    if (!target && !m_bands.isEmpty())
        target = m_bands.first();
    // With no bands shown, the text goes to the current band at its origin; addObject creates that
    // band if needed.
    if (!target) {
        addObject(ObjectType::Text, m_currentBand, QPointF(0, 0), text);
        return;
    }
    // The position becomes band-relative, clamped so it never falls left of or above the band.
    addObject(
        ObjectType::Text, target->type,
        QPointF(qMax(0.0, scenePos.x() - target->pos().x()), qMax(0.0, scenePos.y() - target->pos().y())),
        text, {}, target->child);
}

void ReportDesigner::deleteSelection()
{
    removeObjects(QStringLiteral("删除"));
}

void ReportDesigner::removeObjects(const QString &undoText)
{
    QList<ObjectRef> refs = selection();
    if (refs.isEmpty())
        return;
    // Indexes are removed from the highest down, so earlier removals do not shift the ones still
    // to come. For example, index 3 is removed before index 1.
    std::sort(refs.begin(), refs.end(),
              [](const ObjectRef &a, const ObjectRef &b) { return a.index > b.index; });
    pushChange(undoText, [&](ReportTemplate &t) {
        for (const ObjectRef &r : refs)
            if (Band *b = bandOf(r, t))
                b->objects.removeAt(r.index);
    });
}

void ReportDesigner::nudgeSelection(double dx, double dy, bool resize)
{
    const QList<ObjectRef> refs = selection();
    if (refs.isEmpty())
        return;
    pushChange(resize ? QStringLiteral("改变大小") : QStringLiteral("移动"), [&](ReportTemplate &t) {
        for (const ObjectRef &r : refs) {
            QRectF &g = bandOf(r, t)->objects[r.index].geometry;
            if (resize) {
                // A zero width or height stays zero, so a line keeps its orientation. Otherwise
                // each size is held at 0.5 mm or more.
                g.setWidth(g.width() == 0 ? 0 : qMax(0.5, g.width() + dx));
                g.setHeight(g.height() == 0 ? 0 : qMax(0.5, g.height() + dy));
            } else {
                g.translate(dx, dy);
            }
            // The arrow keys stop at the band's edges.
            g = keptInside(g, bandSize(r, t));
        }
    });
}

void ReportDesigner::alignSelection(Align how)
{
    const QList<ObjectRef> refs = selection();
    // Aligning needs at least two objects: the anchor and one more.
    if (refs.size() < 2)
        return;
    // The anchor's geometry is read before the change, so moving the anchor itself inside the loop
    // does not shift the target for the others.
    const QRectF anchor = object(anchorOf(refs))->geometry;
    pushChange(QStringLiteral("对齐"), [&](ReportTemplate &t) {
        for (const ObjectRef &r : refs) {
            QRectF &g = bandOf(r, t)->objects[r.index].geometry;
            switch (how) {
            case Align::Left:
                g.moveLeft(anchor.left());
                break;
            case Align::Right:
                g.moveRight(anchor.right());
                break;
            case Align::Top:
                g.moveTop(anchor.top());
                break;
            case Align::Bottom:
                g.moveBottom(anchor.bottom());
                break;
            case Align::HCenter:
                // Each object is centred on the anchor's centre. With the anchor centre at 50 and
                // a width of 20, the left edge becomes 40.
                g.moveLeft(anchor.center().x() - g.width() / 2);
                break;
            }
        }
    });
}

void ReportDesigner::distributeSelection(Qt::Orientation orientation)
{
    QList<ObjectRef> refs = selection();
    // Distribution needs three objects; with two there is nothing between the outer ones to space.
    if (refs.size() < 3)
        return;
    const bool h = orientation == Qt::Horizontal;
    std::sort(refs.begin(), refs.end(), [&](const ObjectRef &a, const ObjectRef &b) {
        return h ? object(a)->geometry.left() < object(b)->geometry.left()
                 : object(a)->geometry.top() < object(b)->geometry.top();
    });
    const QRectF first = object(refs.first())->geometry;
    const QRectF last = object(refs.last())->geometry;
    double total = 0;
    for (const ObjectRef &r : refs)
        total += h ? object(r)->geometry.width() : object(r)->geometry.height();
    const double span = h ? last.right() - first.left() : last.bottom() - first.top();
    // Objects 10, 10 and 10 wide, spanning from a left of 0 to a right of 60, give a gap of (60 −
    // 30) / 2 = 15, so the lefts become 0, 25 and 50. The outer objects keep their places.
    // Overlapping objects make the gap negative.
    const double gap = (span - total) / (refs.size() - 1);
    pushChange(QStringLiteral("等距分布"), [&](ReportTemplate &t) {
        double at = h ? first.left() : first.top();
        for (const ObjectRef &r : refs) {
            QRectF &g = bandOf(r, t)->objects[r.index].geometry;
            if (h) {
                g.moveLeft(at);
                at += g.width() + gap;
            } else {
                g.moveTop(at);
                at += g.height() + gap;
            }
        }
    });
}

void ReportDesigner::setBandHeight(BandType band, double heightMm)
{
    // A negative height becomes 0. A band type the template lacks is left alone.
    pushChange(QStringLiteral("修改带高"), [&](ReportTemplate &t) {
        if (Band *b = t.band(band))
            b->height = qMax(0.0, heightMm);
    });
}

void ReportDesigner::commitBandHeight(BandType type, int child, double heightMm)
{
    pushChange(QStringLiteral("修改带高"), [&](ReportTemplate &t) {
        // A child index that is out of range falls back to the parent band, whose height then
        // changes.
        Band *b = t.band(type);
        if (b && child >= 0 && child < b->children.size())
            b = &b->children[child];
        if (b)
            b->height = qMax(0.0, heightMm);
    });
}

void ReportDesigner::setObjectGeometry(const ObjectRef &ref, const QRectF &geometry)
{
    // The geometry is written exactly as given, without snapping or keeping it inside the band.
    pushChange(QStringLiteral("移动"), [&](ReportTemplate &t) {
        if (Band *b = bandOf(ref, t))
            b->objects[ref.index].geometry = geometry;
    });
}

bool ReportDesigner::setObjectText(const ObjectRef &ref, const QString &text)
{
    // The template before the change, kept for comparison after it.
    const QJsonObject before = m_template.toJson();
    pushChange(QStringLiteral("修改内容"), [&](ReportTemplate &t) {
        if (Band *b = bandOf(ref, t))
            b->objects[ref.index].text = text;
    });
    // False when nothing changed: the same text, a reference to no band, or a change that did not
    // take.
    return m_template.toJson() != before;
}

void ReportDesigner::commitItemGeometry()
{
    struct Move {
        ObjectRef from;
        QRectF geometry;
        BandItem *to;
    };
    QList<Move> moves;
    for (ObjectItem *item : m_items) {
        // Only items whose shown geometry differs from the stored geometry are considered.
        if (item->geometryMm() == item->object.geometry)
            continue;
        // An object dropped over another band moves into that band.
        const QPointF centre = item->mapToScene(item->rect().center());
        BandItem *to = nullptr;
        // The band whose vertical range holds the item's centre is the target; if ranges overlap,
        // the last one listed wins.
        for (BandItem *b : m_bands)
            if (centre.y() >= b->pos().y() && centre.y() < b->pos().y() + b->rect().height())
                to = b;
        BandItem *from = static_cast<BandItem *>(item->parentItem());
        // Only a moved object changes band, not one resized across a border.
        if (!to || item->pos() == item->object.geometry.topLeft())
            to = from;
        // The item's geometry, in millimetres relative to its current band.
        QRectF g = item->geometryMm();
        if (to != from) {
            // Shifting by the difference between the bands' positions keeps the scene position. An
            // object at 35 in a band at 0, moved to a band at 30, ends at 5, then snaps to the
            // grid.
            g.translate(from->pos() - to->pos());
            g.moveTopLeft(QPointF(snapped(g.left()), snapped(g.top())));
        }
        // Dropped, an object lies wholly inside the band it belongs to.
        g = keptInside(g, to->rect().size());
        // A drag that keptInside undid entirely leaves nothing to record.
        if (g == item->object.geometry && to == from)
            continue;
        moves.append({item->ref, g, to});
    }
    if (moves.isEmpty())
        return;
    pushChange(QStringLiteral("移动"), [&](ReportTemplate &t) {
        QList<std::tuple<ObjectRef, ReportObject>> transfers;
        for (const Move &m : moves) {
            // The new geometry is written first, so the copy taken for a transfer already carries
            // it.
            Band *b = bandOf(m.from, t);
            if (!b)
                continue;
            b->objects[m.from.index].geometry = m.geometry;
            if (m.to->type != m.from.band || m.to->child != m.from.child)
                transfers.append({ObjectRef{m.to->type, m.to->child, -1}, b->objects.at(m.from.index)});
        }
        // Remove transferred objects from the back so the indexes stay right.
        QList<ObjectRef> removed;
        // Transferred objects leave their old bands first, from the highest index down. Only then
        // are they appended to the end of their new bands, so no stored index goes stale before it
        // is used.
        for (const Move &m : moves)
            if (m.to->type != m.from.band || m.to->child != m.from.child)
                removed.append(m.from);
        std::sort(removed.begin(), removed.end(),
                  [](const ObjectRef &a, const ObjectRef &b) { return a.index > b.index; });
        for (const ObjectRef &r : removed)
            bandOf(r, t)->objects.removeAt(r.index);
        for (const auto &[target, object] : transfers)
            if (Band *b = bandOf(ObjectRef{target.band, target.child, 0}, t))
                b->objects.append(object);
    });
}

void ReportDesigner::setBackgroundImage(const QByteArray &imageData)
{
    pushChange(QStringLiteral("背景图"), [&](ReportTemplate &t) { t.backgroundImage = imageData; });
}

ObjectRef ReportDesigner::anchorOf(const QList<ObjectRef> &refs) const
{
    // The object clicked last is the anchor only while it is still selected; otherwise the first
    // selected object is.
    return refs.contains(m_primary) ? m_primary : refs.first();
}

void ReportDesigner::sameSizeSelection(Qt::Orientations which)
{
    const QList<ObjectRef> refs = selection();
    if (refs.size() < 2)
        return;
    // The anchor's size is read before the change, so resizing the anchor in the loop has no
    // effect on the others.
    const QRectF anchor = object(anchorOf(refs))->geometry;
    pushChange(QStringLiteral("同样大小"), [&](ReportTemplate &t) {
        for (const ObjectRef &r : refs) {
            ReportObject &o = bandOf(r, t)->objects[r.index];
            // A horizontal line stays flat, a vertical one thin.
            const bool line = o.type == ObjectType::Line;
            // Objects that are not lines take the anchor's size even when their own width or
            // height is zero.
            if ((which & Qt::Horizontal) && !(line && o.geometry.width() == 0))
                o.geometry.setWidth(anchor.width());
            if ((which & Qt::Vertical) && !(line && o.geometry.height() == 0))
                o.geometry.setHeight(anchor.height());
        }
    });
}

void ReportDesigner::copySelection()
{
    const QList<ObjectRef> refs = selection();
    if (refs.isEmpty())
        return;
    // Selected objects are collected in selection order. Each non-empty text goes on its own line
    // of the plain text, so the texts can be pasted into other programs.
    QJsonArray objects;
    QStringList texts;
    for (const ObjectRef &r : refs) {
        const ReportObject *o = object(r);
        objects.append(ReportTemplate::objectToJson(*o));
        if (!o->text.isEmpty())
            texts << o->text;
    }
    QJsonObject json;
    // Only the first selected object's band and child are recorded; paste compares them with its
    // target to decide the offset.
    json[QLatin1String("band")] = ReportTemplate::bandTypeName(refs.first().band);
    json[QLatin1String("child")] = refs.first().child;
    json[QLatin1String("objects")] = objects;
    auto *mime = new QMimeData;
    mime->setData(ObjectsMime, QJsonDocument(json).toJson(QJsonDocument::Compact));
    mime->setText(texts.join(QLatin1Char('\n')));
    QGuiApplication::clipboard()->setMimeData(mime);
    // A fresh copy restarts the offsets, so its first paste into the same band moves by one step.
    m_pasteCount = 0;
}

void ReportDesigner::cutSelection()
{
    copySelection();
    // Nothing is left to hide: the first paste goes back to the same place.
    m_pasteCount = -1;
    // Removes the selection that was just copied, as one undo step labelled as a cut.
    removeObjects(QStringLiteral("剪切"));
}

QList<ObjectRef> ReportDesigner::paste()
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    if (!mime)
        return {};
    // The first selected object's band wins over the current band.
    BandType band = m_currentBand;
    int child = m_currentChild;
    const QList<ObjectRef> sel = selection();
    if (!sel.isEmpty()) {
        band = sel.first().band;
        child = sel.first().child;
    }
    // Nothing is pasted into a band the template lacks; unlike addObject, paste creates no band.
    if (!m_template.band(band))
        return {};
    if (child >= m_template.band(band)->children.size())
        child = -1;
    if (!mime->hasFormat(ObjectsMime)) {
        // Text from elsewhere becomes a text object.
        const QString text = mime->text().trimmed();
        if (text.isEmpty())
            return {};
        const ObjectRef ref = addObject(ObjectType::Text, band, QPointF(0, 0), text, {}, child);
        // The new reference is returned only if the object really exists with the pasted text.
        return object(ref) && object(ref)->text == text ? QList<ObjectRef>{ref} : QList<ObjectRef>{};
    }
    // Unreadable data yields an empty object and so no objects, and the paste returns an empty
    // list.
    const QJsonObject json = QJsonDocument::fromJson(mime->data(ObjectsMime)).object();
    QList<ReportObject> objects;
    for (const QJsonValue &v : json.value(QLatin1String("objects")).toArray()) {
        ReportObject o;
        QString error;
        // Objects that fail to parse are skipped; the rest are still pasted.
        if (ReportTemplate::objectFromJson(v.toObject(), &o, &error))
            objects.append(o);
    }
    if (objects.isEmpty())
        return {};
    // Pasted over their originals, copies would hide them: each paste into
    // the band they came from moves on a little.
    const bool ownBand = json.value(QLatin1String("band")).toString() == ReportTemplate::bandTypeName(band) &&
                         json.value(QLatin1String("child")).toInt(-1) == child;
    // The counter advances only on pastes into the objects' own band; pastes elsewhere keep their
    // copied positions.
    const double offset = ownBand ? PasteStep * ++m_pasteCount : 0;
    QSet<QString> taken;
    for (const ReportObject *o : m_template.allObjects())
        taken.insert(o->name);
    const ObjectRef into{band, child, 0};
    const int first = int(bandOf(into, m_template)->objects.size());
    pushChange(QStringLiteral("粘贴"), [&](ReportTemplate &t) {
        Band *b = bandOf(into, t);
        for (ReportObject o : std::as_const(objects)) {
            QRectF &g = o.geometry;
            g.translate(offset, 0);
            // Down as well, but inside the band as far as it has room.
            g.moveTop(qBound(0.0, g.top() + offset, qMax(0.0, b->height - g.height())));
            // Trailing digits are stripped and the lowest free number from 2 up is appended. If
            // txt2 and txt3 are both taken, a second "txt3" becomes "txt4".
            if (taken.contains(o.name)) {
                QString base = o.name;
                while (!base.isEmpty() && base.back().isDigit())
                    base.chop(1);
                int n = 2;
                while (taken.contains(base + QString::number(n)))
                    ++n;
                o.name = base + QString::number(n);
            }
            // Each new name is reserved, so objects pasted together never receive the same name.
            if (!o.name.isEmpty())
                taken.insert(o.name);
            b->objects.append(o);
        }
    });
    QList<ObjectRef> added;
    const int count = int(bandOf(into, m_template)->objects.size());
    // The pasted objects are the ones appended after the band's old count, from first to the new
    // end.
    for (int i = first; i < count; ++i)
        added.append(ObjectRef{band, child, i});
    select(added);
    return added;
}
