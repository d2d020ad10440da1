<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Captions</name>
    <message>
        <source>the font &quot;%1&quot; is not installed: captions in it are drawn in &quot;%2&quot;, fontconfig&apos;s nearest.</source>
        <translation>die Schrift &quot;%1&quot; ist nicht installiert: Beschriftungen in ihr werden in &quot;%2&quot; gezeichnet, der nächsten nach fontconfig.</translation>
    </message>
</context>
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
    <name>FramesPanel</name>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Add a layer</source>
        <translation>Eine Ebene hinzufügen</translation>
    </message>
    <message>
        <source>Adds a mat after the layer chosen</source>
        <translation>Fügt nach der gewählten Ebene ein Passepartout ein</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Remove the layer</source>
        <translation>Die Ebene entfernen</translation>
    </message>
    <message>
        <source>Removes the layer chosen</source>
        <translation>Entfernt die gewählte Ebene</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Nach innen</translation>
    </message>
    <message>
        <source>Move the layer inward</source>
        <translation>Die Ebene nach innen verschieben</translation>
    </message>
    <message>
        <source>Moves the layer chosen one place towards the picture</source>
        <translation>Verschiebt die gewählte Ebene um einen Platz zum Bild hin</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>Nach außen</translation>
    </message>
    <message>
        <source>Move the layer outward</source>
        <translation>Die Ebene nach außen verschieben</translation>
    </message>
    <message>
        <source>Moves the layer chosen one place away from the picture</source>
        <translation>Verschiebt die gewählte Ebene um einen Platz vom Bild weg</translation>
    </message>
    <message>
        <source>Keep as Preset</source>
        <translation>Als Vorlage behalten</translation>
    </message>
    <message>
        <source>Keep the frame as a preset</source>
        <translation>Den Rahmen als Vorlage behalten</translation>
    </message>
    <message>
        <source>Writes the frame as a preset of your own, which the batch tool&apos;s --preset finds too</source>
        <translation>Schreibt den Rahmen als eigene Vorlage, die auch --preset des Stapelwerkzeugs findet</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Save the framed photo beside it</source>
        <translation>Das gerahmte Foto daneben speichern</translation>
    </message>
    <message>
        <source>Writes the photo with this frame beside it as NAME-border3d, in its own format, keeping its metadata</source>
        <translation>Schreibt das Foto mit diesem Rahmen daneben als NAME-border3d, in seinem eigenen Format, mit seinen Metadaten</translation>
    </message>
    <message>
        <source>Frame presets</source>
        <translation>Rahmenvorlagen</translation>
    </message>
    <message>
        <source>The presets drawn around the photo; choosing one shows it in the view</source>
        <translation>Die Vorlagen um das Foto gezeichnet; eine gewählte zeigt die Ansicht sofort</translation>
    </message>
    <message>
        <source>Layers of the frame</source>
        <translation>Ebenen des Rahmens</translation>
    </message>
    <message>
        <source>The frame&apos;s layers from the picture outward; choose one to change it</source>
        <translation>Die Ebenen des Rahmens vom Bild nach außen; eine gewählte lässt sich ändern</translation>
    </message>
    <message>
        <source>Preset name</source>
        <translation>Name der Vorlage</translation>
    </message>
    <message>
        <source>Name of the preset to keep</source>
        <translation>Name der zu behaltenden Vorlage</translation>
    </message>
    <message>
        <source>Letters, digits, - and _: the preset&apos;s file name</source>
        <translation>Buchstaben, Ziffern, - und _: der Dateiname der Vorlage</translation>
    </message>
    <message>
        <source>Frames</source>
        <translation>Rahmen</translation>
    </message>
    <message>
        <source>Layers, from the picture outward</source>
        <translation>Ebenen, vom Bild nach außen</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot name a preset: use letters, digits, - and _.</source>
        <translation>„%1“ kann keine Vorlage benennen: Buchstaben, Ziffern, - und _ verwenden.</translation>
    </message>
    <message>
        <source>There is no folder to keep presets in: %1</source>
        <translation>Es gibt keinen Ordner für Vorlagen: %1</translation>
    </message>
    <message>
        <source>The preset %1 already exists.
Do you want to replace it?</source>
        <translation>Die Vorlage %1 ist bereits vorhanden.
Soll sie ersetzt werden?</translation>
    </message>
    <message>
        <source>There is not enough memory for that.</source>
        <translation>Dafür reicht der Speicher nicht.</translation>
    </message>
</context>
<context>
    <name>LayerEditor</name>
    <message>
        <source>Shape</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Shape&apos;s width</source>
        <translation>Breite der Form</translation>
    </message>
    <message>
        <source>Shape&apos;s height</source>
        <translation>Höhe der Form</translation>
    </message>
    <message>
        <source>Colour</source>
        <translation>Farbe</translation>
    </message>
    <message>
        <source>Pick from View</source>
        <translation>Aus der Ansicht</translation>
    </message>
    <message>
        <source>Fill</source>
        <translation>Füllung</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Beschriftung</translation>
    </message>
    <message>
        <source>Style</source>
        <translation>Art</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Helligkeit</translation>
    </message>
    <message>
        <source>Bevel&apos;s light</source>
        <translation>Helligkeit des Rands</translation>
    </message>
    <message>
        <source>Outside, over a margin</source>
        <translation>Außen, über einem Saum</translation>
    </message>
    <message>
        <source>Bevel</source>
        <translation>Rand</translation>
    </message>
    <message>
        <source>Mat</source>
        <translation>Passepartout</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>Linie</translation>
    </message>
    <message>
        <source>Pad</source>
        <translation>Auffüllen</translation>
    </message>
    <message>
        <source>Round corners</source>
        <translation>Runde Ecken</translation>
    </message>
    <message>
        <source>Shadow</source>
        <translation>Schatten</translation>
    </message>
    <message>
        <source>Caption</source>
        <translation>Beschriftung</translation>
    </message>
    <message>
        <source>Layer&apos;s kind</source>
        <translation>Art der Ebene</translation>
    </message>
    <message>
        <source>What the layer draws: a bevel, a mat, a line, a pad to a shape, round corners, a shadow or a caption</source>
        <translation>Was die Ebene zeichnet: einen Rand, ein Passepartout, eine Linie, ein Auffüllen auf eine Form, runde Ecken, einen Schatten oder eine Beschriftung</translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>Art</translation>
    </message>
    <message>
        <source>px</source>
        <translation>px</translation>
    </message>
    <message>
        <source>%</source>
        <translation>%</translation>
    </message>
    <message>
        <source>The shape the pad grows the picture to: its width to its height</source>
        <translation>Die Form, auf die das Auffüllen das Bild vergrößert: ihre Breite zu ihrer Höhe</translation>
    </message>
    <message>
        <source>Layer&apos;s colour</source>
        <translation>Farbe der Ebene</translation>
    </message>
    <message>
        <source>Opens a colour chooser for the layer&apos;s colour</source>
        <translation>Öffnet eine Farbauswahl für die Farbe der Ebene</translation>
    </message>
    <message>
        <source>Pick the layer&apos;s colour from the view</source>
        <translation>Die Farbe der Ebene aus der Ansicht nehmen</translation>
    </message>
    <message>
        <source>The next click on the large view takes the colour under it</source>
        <translation>Der nächste Klick in die große Ansicht nimmt die Farbe darunter</translation>
    </message>
    <message>
        <source>Average</source>
        <translation>Mittelwert</translation>
    </message>
    <message>
        <source>Average of each edge</source>
        <translation>Mittelwert jeder Kante</translation>
    </message>
    <message>
        <source>Blurred picture</source>
        <translation>Unscharfes Bild</translation>
    </message>
    <message>
        <source>Edge</source>
        <translation>Kante</translation>
    </message>
    <message>
        <source>Layer&apos;s fill</source>
        <translation>Füllung der Ebene</translation>
    </message>
    <message>
        <source>What fills the mat or pad: its colour, or what is taken from the picture</source>
        <translation>Was das Passepartout oder das Auffüllen füllt: seine Farbe oder etwas aus dem Bild</translation>
    </message>
    <message>
        <source>Caption&apos;s text</source>
        <translation>Text der Beschriftung</translation>
    </message>
    <message>
        <source>The caption&apos;s template: text and the photo&apos;s fields in braces, such as {Make} {Model}</source>
        <translation>Die Vorlage der Beschriftung: Text und die Felder des Fotos in geschweiften Klammern, etwa {Make} {Model}</translation>
    </message>
    <message>
        <source>Out</source>
        <translation>Erhaben</translation>
    </message>
    <message>
        <source>In</source>
        <translation>Vertieft</translation>
    </message>
    <message>
        <source>Bevel&apos;s style</source>
        <translation>Art des Rands</translation>
    </message>
    <message>
        <source>Whether the bevel is raised (out) or sunken (in)</source>
        <translation>Ob der Rand erhaben oder vertieft ist</translation>
    </message>
    <message>
        <source>How far the bevel&apos;s bands are blended towards white and black, 0 to 255</source>
        <translation>Wie stark die Streifen des Rands zu Weiß und zu Schwarz hin verschoben werden, von 0 bis 255</translation>
    </message>
    <message>
        <source>Bevel outside</source>
        <translation>Rand außen</translation>
    </message>
    <message>
        <source>Grows the picture by a margin of the layer&apos;s colour that the bevel covers</source>
        <translation>Vergrößert das Bild um einen Saum in der Farbe der Ebene, den der Rand bedeckt</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>Oben</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Rechts</translation>
    </message>
    <message>
        <source>Bottom</source>
        <translation>Unten</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>Radius</source>
        <translation>Radius</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>Nach unten</translation>
    </message>
    <message>
        <source>Softness</source>
        <translation>Weichheit</translation>
    </message>
    <message>
        <source>Text size</source>
        <translation>Schriftgröße</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Breite</translation>
    </message>
    <message>
        <source>In pixels or in percent of the picture&apos;s shorter side</source>
        <translation>In Pixeln oder in Prozent der kürzeren Bildseite</translation>
    </message>
    <message>
        <source>Pixels, or percent of the picture&apos;s shorter side</source>
        <translation>Pixel oder Prozent der kürzeren Bildseite</translation>
    </message>
    <message>
        <source>Layer&apos;s width at the top</source>
        <translation>Breite der Ebene oben</translation>
    </message>
    <message>
        <source>Layer&apos;s width at the right</source>
        <translation>Breite der Ebene rechts</translation>
    </message>
    <message>
        <source>Layer&apos;s width at the bottom</source>
        <translation>Breite der Ebene unten</translation>
    </message>
    <message>
        <source>Layer&apos;s width at the left</source>
        <translation>Breite der Ebene links</translation>
    </message>
    <message>
        <source>Corners&apos; radius</source>
        <translation>Radius der Ecken</translation>
    </message>
    <message>
        <source>Shadow&apos;s offset to the right</source>
        <translation>Versatz des Schattens nach rechts</translation>
    </message>
    <message>
        <source>Shadow&apos;s offset down</source>
        <translation>Versatz des Schattens nach unten</translation>
    </message>
    <message>
        <source>Shadow&apos;s softness</source>
        <translation>Weichheit des Schattens</translation>
    </message>
    <message>
        <source>Caption&apos;s text size</source>
        <translation>Schriftgröße der Beschriftung</translation>
    </message>
    <message>
        <source>Bevel&apos;s size</source>
        <translation>Breite des Rands</translation>
    </message>
    <message>
        <source>Unit: %1</source>
        <translation>Einheit: %1</translation>
    </message>
    <message>
        <source>Why the caption&apos;s text is refused</source>
        <translation>Warum der Text der Beschriftung abgelehnt wird</translation>
    </message>
    <message>
        <source>The fault in the caption&apos;s template; the caption keeps the text it had before</source>
        <translation>Der Fehler in der Vorlage der Beschriftung; die Beschriftung behält ihren bisherigen Text</translation>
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
        <source>This picture comes from no file, so Save has nowhere beside it to write: use Save As.</source>
        <translation>Dieses Bild stammt aus keiner Datei, daher hat „Speichern“ keinen Ort daneben: „Speichern unter“ verwenden.</translation>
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
    <message>
        <source>A caption&apos;s font: %1</source>
        <translation>Schrift einer Beschriftung: %1</translation>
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
    <name>Pictures</name>
    <message>
        <source>Cannot load %1: %2</source>
        <translation>%1 kann nicht geladen werden: %2</translation>
    </message>
    <message>
        <source>%1 x %2 pixels</source>
        <translation>%1 x %2 Pixel</translation>
    </message>
    <message>
        <source>the picture is %1, more than the %2 MB one picture may take.</source>
        <translation>das Bild hat %1, mehr als die %2 MB, die ein Bild belegen darf.</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>the file is damaged: it holds no picture that can be read.</source>
        <translation>die Datei ist beschädigt: sie enthält kein lesbares Bild.</translation>
    </message>
    <message>
        <source>the file is damaged (%1).</source>
        <translation>die Datei ist beschädigt (%1).</translation>
    </message>
    <message>
        <source>%1: its colour profile cannot be read; its colours are taken as sRGB.</source>
        <translation>%1: das Farbprofil ist nicht lesbar; die Farben werden als sRGB genommen.</translation>
    </message>
    <message>
        <source>it is not a regular file (%1).</source>
        <translation>es ist keine gewöhnliche Datei (%1).</translation>
    </message>
    <message>
        <source>a FIFO</source>
        <translation>ein FIFO</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>ein Socket</translation>
    </message>
    <message>
        <source>a device</source>
        <translation>ein Gerät</translation>
    </message>
    <message>
        <source>Cannot bevel %1: framed it would be %2 x %3 pixels, more than the %4 MB one picture may take.</source>
        <translation>%1 kann nicht gerahmt werden: gerahmt hätte es %2 x %3 Pixel, mehr als die %4 MB, die ein Bild belegen darf.</translation>
    </message>
    <message>
        <source>Cannot save %1: %2</source>
        <translation>%1 kann nicht gespeichert werden: %2</translation>
    </message>
    <message>
        <source>the file is damaged: %1</source>
        <translation>die Datei ist beschädigt: %1</translation>
    </message>
    <message>
        <source>its header does not fit its compression.</source>
        <translation>ihr Kopf passt nicht zu ihrer Kompression.</translation>
    </message>
    <message>
        <source>its compressed pixels pass the picture&apos;s edge.</source>
        <translation>ihre komprimierten Pixel reichen über den Bildrand.</translation>
    </message>
    <message>
        <source>its pixel data ends after %1 of %2 rows.</source>
        <translation>ihre Pixeldaten enden nach %1 von %2 Zeilen.</translation>
    </message>
    <message>
        <source>its header claims an impossible size.</source>
        <translation>ihr Kopf gibt eine unmögliche Größe an.</translation>
    </message>
    <message>
        <source>it holds %1 bytes, its header needs %2.</source>
        <translation>sie enthält %1 Bytes, ihr Kopf braucht %2.</translation>
    </message>
    <message>
        <source>its LZW code size is %1.</source>
        <translation>ihre LZW-Codegröße ist %1.</translation>
    </message>
    <message>
        <source>its image data ends after %1 of %2 pixels.</source>
        <translation>ihre Bilddaten enden nach %1 von %2 Pixeln.</translation>
    </message>
    <message>
        <source>its image data holds an LZW code no encoder writes.</source>
        <translation>ihre Bilddaten enthalten einen LZW-Code, den kein Encoder schreibt.</translation>
    </message>
    <message>
        <source>it ends in the middle of a block.</source>
        <translation>sie endet mitten in einem Block.</translation>
    </message>
    <message>
        <source>it holds a block of unknown kind 0x%1.</source>
        <translation>sie enthält einen Block unbekannter Art 0x%1.</translation>
    </message>
    <message>
        <source>its %1 x %1 icon ends after %2 of its %3 colour values.</source>
        <translation>ihr Symbol von %1 x %1 endet nach %2 seiner %3 Farbwerte.</translation>
    </message>
    <message>
        <source>its data holds %1 of the %2 bytes its %3 x %4 pixels need.</source>
        <translation>ihre Daten enthalten %1 der %2 Bytes, die ihre %3 x %4 Pixel brauchen.</translation>
    </message>
    <message>
        <source>its row %1 holds %2 of its %3 pixels.</source>
        <translation>ihre Zeile %1 enthält %2 ihrer %3 Pixel.</translation>
    </message>
    <message>
        <source>the file has %1 scans, more than the %2 any encoder writes; decoding it would take very long.</source>
        <translation>die Datei hat %1 Scans, mehr als die %2, die ein Encoder schreibt; sie zu dekodieren dauerte sehr lange.</translation>
    </message>
    <message>
        <source>the file shrank from %1 to %2 bytes while it was read.</source>
        <translation>die Datei schrumpfte beim Lesen von %1 auf %2 Bytes.</translation>
    </message>
    <message>
        <source>its %1 chunk claims %2 bytes, more than the %3 left in it.</source>
        <translation>ihr %1-Chunk gibt %2 Bytes an, mehr als die %3, die darin übrig sind.</translation>
    </message>
    <message>
        <source>it is a symbolic link to a missing file, not written through.</source>
        <translation>es ist ein symbolischer Link auf eine fehlende Datei; durch ihn wird nicht geschrieben.</translation>
    </message>
    <message>
        <source>%1: the JPEG lacks its end marker; its picture is read as it is.</source>
        <translation>%1: dem JPEG fehlt die Endmarke; sein Bild wird gelesen, wie es ist.</translation>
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
    <message>
        <source>What Save writes</source>
        <translation>Was „Speichern“ schreibt</translation>
    </message>
    <message>
        <source>The picture as it is, or as Save BMP writes it: with one more bevel of the boxes&apos; values, or the photo with the frame beside the view, as Save writes it</source>
        <translation>Das Bild, wie es ist, oder wie „BMP speichern“ es schreibt: mit einem weiteren Rand aus den Werten der Felder, oder das Foto mit dem Rahmen neben der Ansicht, wie „Speichern“ es schreibt</translation>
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
