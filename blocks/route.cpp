#include "blocks/route.h"

#include "bevel/fills.h"
#include "core/picture_formats.h"
#include "strips/jpeg_quality.h"

namespace {

qint64 megabytes(qint64 bytes) { return (bytes + (1 << 20) - 1) >> 20; }

// Where the rows are drawn top down, none; else a JPEG's lanes code their rows, a few to a side so that they are done
// before the picture's rows wait for them, and a BMP's only lay theirs out, where more would take the memory's time
// from the decoder. A PNG takes its rows in order.
int lanesFor(const RouteFacts& facts)
{
    if (!facts.spareCores || facts.drawsInOrder)
        return 0;
    return lanesASide(facts.format);
}

}

Route chooseRoute(const RouteFacts& facts)
{
    Route route;
    // Why a JPEG made from a JPEG is coded again.
    QString codedAgain;
    if (facts.intoJpeg && facts.qualityGiven) {
        route.quality = facts.quality;
        codedAgain = QStringLiteral(", coded again at --quality %1").arg(facts.quality);
    } else if (facts.intoJpeg) {
        QString whyNot = facts.keepRefusal;
        const bool streamed
            = facts.streamable && (facts.keptMemory > facts.budget || facts.keptMemory > WholeBlocksAtMost);
        const qint64 memory = streamed ? facts.streamedMemory : facts.keptMemory;
        if (facts.scaled)
            whyNot = QStringLiteral("its frame's fit scales it");
        else if (facts.keepable && memory > facts.budget)
            whyNot = QStringLiteral("its blocks need %1 MB, more than the %2 MB the batch may take (--memory)")
                         .arg(megabytes(memory))
                         .arg(facts.budget >> 20);
        else if (facts.keepable && facts.orientation > 1 && !facts.exifCarried)
            // Without its EXIF a picture stored turned would show as it is stored.
            whyNot = QStringLiteral("it is stored turned and its EXIF cannot be carried");
        else if (facts.keepable) {
            route.way = Way::KeptBlocks;
            // As many as the count of its symbols takes, where there are cores to spare.
            route.threads = facts.spareCores ? 8 : 1;
            route.streamed = streamed;
            route.reason = QStringLiteral(", its blocks kept")
                + (facts.moves.isEmpty() ? QString() : QStringLiteral(": ") + facts.moves.join(QStringLiteral(", ")));
            return route;
        }
        // A JPEG keeps its own quality; a file that is no JPEG is coded at the photos' own.
        if (!whyNot.isEmpty()) {
            route.quality = facts.ownQuality > 0 ? facts.ownQuality : PhotoQuality;
            codedAgain = QStringLiteral(", coded again at the quality of %1 (%2): %3")
                             .arg(facts.name)
                             .arg(route.quality)
                             .arg(whyNot);
        }
    }
    if (facts.stripable) {
        route.way = Way::Strips;
        route.strips = { facts.spareCores, lanesFor(facts) };
        route.reason
            = codedAgain.isEmpty() ? QStringLiteral(", in strips") : codedAgain + QStringLiteral("; in strips");
        if (facts.decodedEighths < 8)
            route.reason += QStringLiteral(", decoded at %1/8 by its DCT").arg(facts.decodedEighths);
        return route;
    }
    route.way = Way::Whole;
    const QString whole = QStringLiteral("loaded whole: %1").arg(facts.stripRefusal);
    route.reason = codedAgain.isEmpty() ? QStringLiteral(", ") + whole : codedAgain + QStringLiteral("; ") + whole;
    return route;
}

Candidates routeFor(const RouteAsk& ask, const bevel::Frame& frame)
{
    Candidates found;
    RouteFacts& facts = found.facts;
    facts.name = ask.name;
    facts.format = ask.format;
    facts.qualityGiven = ask.qualityGiven;
    facts.quality = ask.quality;
    facts.budget = ask.budget;
    facts.spareCores = ask.spareCores;
    facts.drawsInOrder = bevel::takesEdges(frame);
    facts.scaled = frame.fit() != nullptr;
    if (!ask.streamed.isEmpty()) {
        facts.stripRefusal = ask.streamed;
        found.route = chooseRoute(facts);
        return found;
    }
    facts.intoJpeg = pictureFormat(ask.format).is("jpeg");
    if (facts.intoJpeg && !ask.keepsNothing.isEmpty())
        facts.keepRefusal = ask.keepsNothing;
    else if (facts.intoJpeg && !ask.qualityGiven && !facts.scaled) {
        const blocks::Choices choices { ask.strip, ask.rounding, ask.readProfile };
        found.kept = blocks::KeptBlocks::open(ask.input, frame, choices, facts.keepRefusal);
        if (found.kept) {
            facts.keepable = true;
            facts.keptMemory = found.kept->memory();
            facts.streamable = found.kept->streams();
            facts.streamedMemory = found.kept->memory(true);
            facts.moves = found.kept->moves();
            facts.orientation = found.kept->orientation();
            if (!ask.strip && found.kept->mayCarryMetadata() && ask.markersFor)
                found.markers = ask.markersFor(found.kept->canvasSize(), found.kept->orientation());
            facts.exifCarried = blocks::holdsExif(found.markers);
        }
    }
    found.route = chooseRoute(facts);
    // Coded again, a JPEG keeps its own quality, and may go in strips.
    if (found.route.way != Way::KeptBlocks) {
        found.kept.reset();
        found.markers.clear();
        if (facts.intoJpeg && !ask.qualityGiven)
            facts.ownQuality = jpegQuality(ask.input).value_or(-1);
        if (ask.withoutStrips.isEmpty())
            found.strips = StripBevel::open(
                ask.input, ask.format, ask.strip, ask.readProfile, ask.holdsMetadata, &facts.stripRefusal);
        else
            facts.stripRefusal = ask.withoutStrips;
        facts.stripable = bool(found.strips);
        if (found.strips)
            facts.decodedEighths = found.strips->eighthsFor(frame);
        found.route = chooseRoute(facts);
        // The strips write a JPEG upright, of the size the frame makes of the picture.
        if (found.route.way == Way::Strips && facts.intoJpeg && !ask.strip && found.strips->mayCarryMetadata()
            && ask.markersFor)
            found.markers = ask.markersFor(found.strips->outputSize(frame), 1);
    }
    return found;
}
