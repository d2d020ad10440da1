<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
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
    <name>main</name>
    <message>
        <source>Gives a picture a three-dimensional bevelled border.</source>
        <translation>Gibt einem Bild einen dreidimensional abgeschrägten Rand.</translation>
    </message>
    <message>
        <source>Pictures to open, each in a window of its own.</source>
        <translation>Zu öffnende Bilder, jedes in einem eigenen Fenster.</translation>
    </message>
</context>
</TS>
