<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>FrameAll</name>
    <message>
        <source>Frame All</source>
        <translation>Alle rahmen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Frame all photos</source>
        <translation>Alle Fotos rahmen</translation>
    </message>
    <message>
        <source>Frames every photo of the window with the current frame, as the batch tool does, into a folder border3d-NAME beside them</source>
        <translation>Rahmt jedes Foto des Fensters mit dem aktuellen Rahmen, wie das Stapelwerkzeug, in einen Ordner border3d-NAME daneben</translation>
    </message>
    <message>
        <source>Photos framed</source>
        <translation>Gerahmte Fotos</translation>
    </message>
    <message>
        <source>How many of the photos Frame All has framed</source>
        <translation>Wie viele der Fotos „Alle rahmen“ schon gerahmt hat</translation>
    </message>
    <message>
        <source>%v of %m</source>
        <translation>%v von %m</translation>
    </message>
    <message>
        <source>Cancel Frame All</source>
        <translation>„Alle rahmen“ abbrechen</translation>
    </message>
    <message>
        <source>Stops framing the photos: those framed stay, the others are not written at all</source>
        <translation>Hört auf, die Fotos zu rahmen: die gerahmten bleiben, die anderen werden gar nicht geschrieben</translation>
    </message>
    <message>
        <source>Frame All needs the batch tool %1, which is not there.</source>
        <translation>„Alle rahmen“ braucht das Stapelwerkzeug %1, das nicht da ist.</translation>
    </message>
    <message>
        <source>%1: left out, it is framed already (in %2); choose the photo it was made from.</source>
        <translation>%1: ausgelassen, es ist schon gerahmt (in %2); wählen Sie das Foto, aus dem es gemacht wurde.</translation>
    </message>
    <message>
        <source>Cannot run %1: %2</source>
        <translation>%1 kann nicht gestartet werden: %2</translation>
    </message>
    <message>
        <source>%1 stopped before it framed every photo.</source>
        <translation>%1 hat aufgehört, bevor es jedes Foto gerahmt hatte.</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>A Nice Picture Tarnwick</source>
        <translation>Schönes Bild Tarnwick</translation>
    </message>
    <message>
        <source>Tarnwick For Quenmoor</source>
        <translation>Tarnwick für Quenmoor</translation>
    </message>
    <message>
        <source>Restore Original Picture</source>
        <translation>Originalbild zurückholen</translation>
    </message>
    <message>
        <source>Bevel light level</source>
        <translation>Helligkeit des Rands</translation>
    </message>
    <message>
        <source>Load Image</source>
        <translation>Bild laden</translation>
    </message>
    <message>
        <source>Save BMP</source>
        <translation>BMP speichern</translation>
    </message>
    <message>
        <source>Save the captured picture</source>
        <translation>Das erfasste Bild speichern</translation>
    </message>
    <message>
        <source>Filename</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>Filename Number</source>
        <translation>Dateinummer</translation>
    </message>
    <message>
        <source>Bevel size</source>
        <translation>Breite des Rands</translation>
    </message>
    <message>
        <source>In or Out</source>
        <translation>Tief/Hoch</translation>
    </message>
    <message>
        <source>Select an In / Out Bevel</source>
        <translation>Vertieften oder erhabenen Rand wählen</translation>
    </message>
    <message>
        <source>Adjust And Make 3D Border</source>
        <translation>3D-Rand neu zeichnen</translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 ist bereits vorhanden.
Soll die Datei ersetzt werden?</translation>
    </message>
    <message>
        <source>File number</source>
        <translation>Dateinummer</translation>
    </message>
    <message>
        <source>Saved %1, but the number cannot be advanced. %2</source>
        <translation>%1 ist gespeichert, aber die Nummer lässt sich nicht weiterzählen. %2</translation>
    </message>
    <message>
        <source>Bevel OUT</source>
        <translation>Erhaben</translation>
    </message>
    <message>
        <source>Bevel IN</source>
        <translation>Vertieft</translation>
    </message>
    <message>
        <source>Cannot save %1: its extension names no kind of picture that can be written.</source>
        <translation>%1 kann nicht gespeichert werden: Die Dateiendung nennt keine Bildart, die sich schreiben lässt.</translation>
    </message>
    <message>
        <source>Open…</source>
        <translation>Öffnen …</translation>
    </message>
    <message>
        <source>Save As…</source>
        <translation>Speichern unter …</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>the picture on the clipboard</source>
        <translation>das Bild in der Zwischenablage</translation>
    </message>
    <message>
        <source>The clipboard holds no picture.</source>
        <translation>In der Zwischenablage ist kein Bild.</translation>
    </message>
    <message>
        <source>Picture</source>
        <translation>Bild</translation>
    </message>
    <message>
        <source>The picture with its bevel. Its context menu holds further commands.</source>
        <translation>Das Bild mit seinem Rand. Sein Kontextmenü enthält weitere Befehle.</translation>
    </message>
    <message>
        <source>The title banner.</source>
        <translation>Das Titelbanner.</translation>
    </message>
    <message>
        <source>Draws the bevel on the picture with the size, the light level and the in or out choice of the boxes.</source>
        <translation>Zeichnet den Rand mit der Breite, der Helligkeit und der Wahl zwischen vertieft und erhaben aus den Feldern auf das Bild.</translation>
    </message>
    <message>
        <source>Checked for a raised bevel, cleared for a sunken one.</source>
        <translation>Angekreuzt für einen erhabenen Rand, leer für einen vertieften.</translation>
    </message>
    <message>
        <source>The width of the bevel in pixels.</source>
        <translation>Die Breite des Rands in Pixeln.</translation>
    </message>
    <message>
        <source>How far the bands of the bevel go towards white and black, from 0 to 255.</source>
        <translation>Wie stark die Streifen des Rands zu Weiß und zu Schwarz hin verschoben werden, von 0 bis 255.</translation>
    </message>
    <message>
        <source>The text the name of the next saved file starts with.</source>
        <translation>Der Text, mit dem der Name der nächsten gespeicherten Datei beginnt.</translation>
    </message>
    <message>
        <source>The number in the name of the next saved file; it grows with each save.</source>
        <translation>Die Nummer im Namen der nächsten gespeicherten Datei; sie steigt mit jedem Speichern.</translation>
    </message>
    <message>
        <source>Draws the bevel once more and saves the picture as a numbered BMP file.</source>
        <translation>Zeichnet den Rand noch einmal und speichert das Bild als nummerierte BMP-Datei.</translation>
    </message>
    <message>
        <source>Opens a picture file.</source>
        <translation>Öffnet eine Bilddatei.</translation>
    </message>
    <message>
        <source>Shows the picture again without its bevel.</source>
        <translation>Zeigt das Bild wieder ohne seinen Rand.</translation>
    </message>
    <message>
        <source>Frame</source>
        <translation>Rahmen</translation>
    </message>
    <message>
        <source>Draws one of the frame presets around the picture, as the batch tool&apos;s --preset does</source>
        <translation>Zeichnet eine der Rahmenvorlagen um das Bild, wie --preset des Stapelwerkzeugs</translation>
    </message>
    <message>
        <source>No presets in %1</source>
        <translation>Keine Vorlagen in %1</translation>
    </message>
    <message>
        <source> nor in </source>
        <translation> noch in </translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>Fit to View</source>
        <translation>In Ansicht einpassen</translation>
    </message>
    <message>
        <source>Actual Pixels</source>
        <translation>Originalgröße</translation>
    </message>
    <message>
        <source>Saved %1</source>
        <translation>%1 gespeichert</translation>
    </message>
    <message>
        <source>There is not enough memory for that.</source>
        <translation>Dafür reicht der Speicher nicht.</translation>
    </message>
    <message>
        <source>That failed: %1</source>
        <translation>Das ist misslungen: %1</translation>
    </message>
    <message>
        <source>%1 holds no pictures.</source>
        <translation>%1 enthält keine Bilder.</translation>
    </message>
    <message>
        <source>%1 beside them</source>
        <translation>%1 daneben</translation>
    </message>
    <message>
        <source>Frame All cancelled: %1 of %2 photos framed into %3</source>
        <translation>„Alle rahmen“ abgebrochen: %1 von %2 Fotos gerahmt in %3</translation>
    </message>
    <message>
        <source>Framed %1 of %2 photos into %3</source>
        <translation>%1 von %2 Fotos gerahmt in %3</translation>
    </message>
    <message>
        <source>%1 of the photos could not be framed:</source>
        <translation>%1 der Fotos konnten nicht gerahmt werden:</translation>
    </message>
</context>
<context>
    <name>PhotoList</name>
    <message>
        <source>Next Photo</source>
        <translation>Nächstes Foto</translation>
    </message>
    <message>
        <source>Previous Photo</source>
        <translation>Vorheriges Foto</translation>
    </message>
</context>
<context>
    <name>PhotoStrip</name>
    <message>
        <source>The name of the photo shown, and its place among the window&apos;s photos</source>
        <translation>Der Name des gezeigten Fotos und seine Stelle unter den Fotos des Fensters</translation>
    </message>
    <message>
        <source>Photos</source>
        <translation>Fotos</translation>
    </message>
    <message>
        <source>The window&apos;s photos; choosing one shows it. Space and Backspace step to the next and the one before</source>
        <translation>Die Fotos des Fensters; eines auszuwählen zeigt es. Leertaste und Rücktaste gehen zum nächsten und zum vorherigen</translation>
    </message>
    <message>
        <source>%1 (%2 of %3)</source>
        <translation>%1 (%2 von %3)</translation>
    </message>
    <message>
        <source>No photo</source>
        <translation>Kein Foto</translation>
    </message>
    <message>
        <source>Current photo: %1</source>
        <translation>Aktuelles Foto: %1</translation>
    </message>
</context>
<context>
    <name>PictureDialogs</name>
    <message>
        <source>All pictures (%1)</source>
        <translation>Alle Bilder (%1)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
</context>
<context>
    <name>ViewPanel</name>
    <message>
        <source>Open Folder</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>The picture</source>
        <translation>Das Bild</translation>
    </message>
    <message>
        <source>What Save BMP writes</source>
        <translation>Was „BMP speichern“ schreibt</translation>
    </message>
    <message>
        <source>Shown in the large view</source>
        <translation>In der großen Ansicht gezeigt</translation>
    </message>
    <message>
        <source>The picture as it is, or as Save BMP writes it: with one more bevel of the boxes&apos; values</source>
        <translation>Das Bild, wie es ist, oder wie „BMP speichern“ es schreibt: mit einem weiteren Rand aus den Werten der Felder</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>How large the large view shows the picture, fitted or at a zoom level</source>
        <translation>Wie groß die große Ansicht das Bild zeigt: eingepasst oder in einer Zoomstufe</translation>
    </message>
    <message>
        <source>Why the view shows no picture</source>
        <translation>Warum die Ansicht kein Bild zeigt</translation>
    </message>
    <message>
        <source>What keeps the large view from showing what Save BMP writes</source>
        <translation>Was die große Ansicht daran hindert zu zeigen, was „BMP speichern“ schreibt</translation>
    </message>
    <message>
        <source>Large view of the picture</source>
        <translation>Große Ansicht des Bildes</translation>
    </message>
    <message>
        <source>Ctrl+wheel zooms, Ctrl+0 fits the picture to the view, Ctrl+1 shows its actual pixels</source>
        <translation>Strg+Mausrad zoomt, Strg+0 passt das Bild in die Ansicht ein, Strg+1 zeigt seine tatsächlichen Pixel</translation>
    </message>
    <message>
        <source>Last save</source>
        <translation>Letztes Speichern</translation>
    </message>
    <message>
        <source>The file the last save wrote, until the next command</source>
        <translation>Die zuletzt gespeicherte Datei, bis zum nächsten Befehl</translation>
    </message>
    <message>
        <source>Opens the folder of the saved file in the file manager</source>
        <translation>Öffnet den Ordner der gespeicherten Datei in der Dateiverwaltung</translation>
    </message>
    <message>
        <source>Fitted, %1 %</source>
        <translation>Eingepasst, %1 %</translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation>%1 %</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Gives a picture a three-dimensional bevelled border.</source>
        <translation>Gibt einem Bild einen dreidimensional abgeschrägten Rand.</translation>
    </message>
    <message>
        <source>Pictures, and folders of pictures, to open in one window.</source>
        <translation>Zu öffnende Bilder und Ordner von Bildern, in einem Fenster.</translation>
    </message>
</context>
</TS>
