<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Quillaby</name>
    <message>
        <source>No such file or directory</source>
        <translation>Datei oder Verzeichnis nicht gefunden</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>Keine Berechtigung</translation>
    </message>
    <message>
        <source>Operation not permitted</source>
        <translation>Die Operation ist nicht erlaubt</translation>
    </message>
    <message>
        <source>Is a directory</source>
        <translation>Ist ein Verzeichnis</translation>
    </message>
    <message>
        <source>Not a directory</source>
        <translation>Ist kein Verzeichnis</translation>
    </message>
    <message>
        <source>Too many levels of symbolic links</source>
        <translation>Zu viele Ebenen aus symbolischen Verknüpfungen</translation>
    </message>
    <message>
        <source>File name too long</source>
        <translation>Der Dateiname ist zu lang</translation>
    </message>
    <message>
        <source>No space left on device</source>
        <translation>Auf dem Gerät ist kein Speicherplatz mehr verfügbar</translation>
    </message>
    <message>
        <source>Disk quota exceeded</source>
        <translation>Der zugewiesene Plattenplatz wurde überschritten</translation>
    </message>
    <message>
        <source>Read-only file system</source>
        <translation>Das Dateisystem ist nur lesbar</translation>
    </message>
    <message>
        <source>Input/output error</source>
        <translation>Eingabe-/Ausgabefehler</translation>
    </message>
    <message>
        <source>File too large</source>
        <translation>Die Datei ist zu groß</translation>
    </message>
    <message>
        <source>Text file busy</source>
        <translation>Das Programm kann nicht ausgeführt oder verändert werden (busy)</translation>
    </message>
    <message>
        <source>Device or resource busy</source>
        <translation>Das Gerät oder die Ressource ist belegt</translation>
    </message>
    <message>
        <source>The window takes at most %1 characters, %2 on one line and %3 without a space; convert such pages with quillaby-convert</source>
        <translation>Das Fenster nimmt höchstens %1 Zeichen auf, %2 in einer Zeile und %3 ohne Leerzeichen; wandeln Sie solche Seiten mit quillaby-convert um</translation>
    </message>
    <message>
        <source>Click here to look for an update on %1.</source>
        <translation>Hier klicken, um auf %1 nach einer neuen Version zu suchen.</translation>
    </message>
    <message>
        <source>Web page in upper window will be converted so that junk 
email robots and others cannot automatically plagiarize 
your information.

A. Notes:
@ and . in email addresses and numbers will be
converted.
Text will be converted unless you uncheck Text.
Tags will not be converted unless you check &lt;tag&gt;.

B. Manual Conversion:
1. Select and copy text from web editor.
2. Left-click on upper window.
3. Paste text into upper window.
4. Click on Click Bar. Text will be converted and 
copied.
5. Paste converted text into web editor.

C. Automatic Conversion:
1.  Select and copy text from web editor.
2.  Double-click in upper window.
3.  Paste converted text into web editor.

D. Automatic Saving
To save the result via the save dialog box, double click 
on the bottom text window.

E. Basic Web Page Structure
1.  In empty upper window, you can generate basic web 
page structure by double-clicking on the button bar. It 
will turn the window green.
2.  After adding text, you can add &lt;p&gt; tags after a 
paragraph by double clicking at its end. 

F. Help
This help text will automatically disappear.</source>
        <translation>Die Webseite im oberen Fenster wird so umgewandelt, dass 
Spam-Roboter und andere Ihre Angaben nicht automatisch 
auslesen können.

A. Hinweise:
@ und . in E-Mail-Adressen sowie Ziffern werden
umgewandelt.
Text wird umgewandelt, außer Sie entfernen das
Häkchen bei Text.
Tags werden nur umgewandelt, wenn Sie &lt;tag&gt;
ankreuzen.

B. Umwandeln von Hand:
1. Text im Web-Editor markieren und kopieren.
2. Ins obere Fenster klicken.
3. Text ins obere Fenster einfügen.
4. Auf die Leiste klicken. Der Text wird umgewandelt und 
kopiert.
5. Umgewandelten Text im Web-Editor einfügen.

C. Automatisches Umwandeln:
1.  Text im Web-Editor markieren und kopieren.
2.  Im oberen Fenster doppelklicken.
3.  Umgewandelten Text im Web-Editor einfügen.

D. Automatisches Speichern
Um das Ergebnis über den Speichern-Dialog zu sichern, 
im unteren Textfenster doppelklicken.

E. Grundgerüst einer Webseite
1.  Im leeren oberen Fenster erzeugt ein Doppelklick auf 
die Leiste das Grundgerüst einer Webseite. Das Fenster 
wird dabei grün.
2.  Nach dem Text fügt ein Doppelklick am Ende eines 
Absatzes ein &lt;p&gt;-Tag ein. 

F. Hilfe
Dieser Hilfetext verschwindet von selbst.</translation>
    </message>
    <message numerus="yes">
        <source>%n characters</source>
        <translation><numerusform>%n Zeichen</numerusform><numerusform>%n Zeichen</numerusform></translation>
    </message>
    <message numerus="yes">
        <source>%n characters converted; the result is on the clipboard</source>
        <translation><numerusform>%n Zeichen umgewandelt; das Ergebnis ist in der Zwischenablage</numerusform><numerusform>%n Zeichen umgewandelt; das Ergebnis ist in der Zwischenablage</numerusform></translation>
    </message>
    <message>
        <source>Cannot open file %1: %2</source>
        <translation>Die Datei %1 kann nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>keine reguläre Datei</translation>
    </message>
    <message>
        <source>File %1 is too long for the window: it has %2 bytes. %3</source>
        <translation>Die Datei %1 ist zu lang für das Fenster: Sie hat %2 Bytes. %3</translation>
    </message>
    <message>
        <source>File %1</source>
        <translation>Die Datei %1</translation>
    </message>
    <message>
        <source>%1: 1 byte was not valid UTF-8 and was read as Windows-1252</source>
        <translation>%1: 1 Byte war kein gültiges UTF-8 und wurde als Windows-1252 gelesen</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n bytes were not valid UTF-8 and were read as Windows-1252</source>
        <translation><numerusform>%1: %n Byte war kein gültiges UTF-8 und wurde als Windows-1252 gelesen</numerusform><numerusform>%1: %n Bytes waren kein gültiges UTF-8 und wurden als Windows-1252 gelesen</numerusform></translation>
    </message>
    <message>
        <source>These files could not be read:
%1</source>
        <translation>Diese Dateien konnten nicht gelesen werden:
%1</translation>
    </message>
    <message>
        <source>%1 is too long for the window: it has %2 characters. %3</source>
        <translation>%1: zu lang für das Fenster, %2 Zeichen. %3</translation>
    </message>
    <message>
        <source>%1 is too long for the window: it has a line of %2 characters. %3</source>
        <translation>%1: zu lang für das Fenster, eine Zeile mit %2 Zeichen. %3</translation>
    </message>
    <message>
        <source>%1 is too long for the window: it has %2 characters without a space or a line break. %3</source>
        <translation>%1: zu lang für das Fenster, %2 Zeichen ohne Leerzeichen oder Zeilenumbruch. %3</translation>
    </message>
    <message>
        <source>%1. It is on the clipboard.</source>
        <translation>%1. Es ist in der Zwischenablage.</translation>
    </message>
    <message>
        <source>Cannot create file %1: %2</source>
        <translation>Die Datei %1 kann nicht angelegt werden: %2</translation>
    </message>
    <message>
        <source>Stream write error: %1: %2</source>
        <translation>Schreibfehler: %1: %2</translation>
    </message>
    <message>
        <source>Stream write error: %1: %2; the file is as it was</source>
        <translation>Schreibfehler: %1: %2; die Datei ist unverändert</translation>
    </message>
    <message>
        <source>Stream write error: %1: %2; the file now holds the first %3 bytes of the new text, then the old text from there</source>
        <translation>Schreibfehler: %1: %2; die Datei enthält jetzt die ersten %3 Bytes des neuen Textes, danach den alten Text</translation>
    </message>
    <message>
        <source>Stream write error: %1: %2; the file now holds neither its old text nor the new one</source>
        <translation>Schreibfehler: %1: %2; die Datei enthält jetzt weder ihren alten noch den neuen Text</translation>
    </message>
    <message>
        <source>Unable to write to %1</source>
        <translation>In %1 kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>Unexpected error</source>
        <translation>Unerwarteter Fehler</translation>
    </message>
    <message>
        <source>Click to Convert from Text to HTML</source>
        <translation>Klicken, um Text in HTML umzuwandeln</translation>
    </message>
    <message>
        <source> &amp;Text</source>
        <translation> &amp;Text</translation>
    </message>
    <message>
        <source>&lt;t&amp;ag&gt;</source>
        <translation>&lt;t&amp;ag&gt;</translation>
    </message>
    <message>
        <source>No Text to Convert</source>
        <translation>Kein Text zum Umwandeln</translation>
    </message>
    <message>
        <source>Web text to convert</source>
        <translation>Umzuwandelnder Webtext</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>Look for an update</source>
        <translation>Nach einer neuen Version suchen</translation>
    </message>
    <message>
        <source>Divider between the text and the result</source>
        <translation>Teiler zwischen Text und Ergebnis</translation>
    </message>
    <message>
        <source>Paste web text or double click for automatic conversion. If window is green, double-click will enter &lt;p&gt; tag.</source>
        <translation>Webtext einfügen oder doppelklicken, um automatisch umzuwandeln. Ist das Fenster grün, fügt ein Doppelklick ein &lt;p&gt;-Tag ein.</translation>
    </message>
    <message>
        <source>Result window is automatically saved in clipboard. Double click to save result to file.</source>
        <translation>Das Ergebnis steht automatisch in der Zwischenablage. Doppelklicken, um es in einer Datei zu speichern.</translation>
    </message>
    <message>
        <source>Click once to convert text in upper window. Result is saved in clipboard. Double-click to add basic web page tags in blank window.</source>
        <translation>Einmal klicken, um den Text im oberen Fenster umzuwandeln. Das Ergebnis kommt in die Zwischenablage. Doppelklicken, um im leeren Fenster das Grundgerüst einer Webseite einzufügen.</translation>
    </message>
    <message>
        <source>If checked, alpha characters will be converted in addition to numbers.</source>
        <translation>Wenn angekreuzt, werden neben Ziffern auch Buchstaben umgewandelt.</translation>
    </message>
    <message>
        <source>If checked, information inside tags will be converted.</source>
        <translation>Wenn angekreuzt, wird auch der Inhalt von Tags umgewandelt.</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Umwandeln</translation>
    </message>
    <message>
        <source>Save Result</source>
        <translation>Ergebnis speichern</translation>
    </message>
    <message>
        <source>Page Skeleton</source>
        <translation>Seitengerüst</translation>
    </message>
    <message>
        <source>Paragraph Mark</source>
        <translation>Absatzmarke</translation>
    </message>
    <message>
        <source>HTML (*.html *.htm)</source>
        <translation>HTML (*.html *.htm)</translation>
    </message>
    <message>
        <source>Text (*.txt)</source>
        <translation>Text (*.txt)</translation>
    </message>
    <message>
        <source>The text</source>
        <translation>Der Text</translation>
    </message>
    <message>
        <source>The result</source>
        <translation>Das Ergebnis</translation>
    </message>
    <message>
        <source>The files' text</source>
        <translation>Der Text der Dateien</translation>
    </message>
</context>
</TS>
