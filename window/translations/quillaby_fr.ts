<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>Quillaby</name>
    <message>
        <source>No such file or directory</source>
        <translation>Aucun fichier ou dossier de ce type</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>Permission non accordée</translation>
    </message>
    <message>
        <source>Operation not permitted</source>
        <translation>Opération non permise</translation>
    </message>
    <message>
        <source>Is a directory</source>
        <translation>Est un dossier</translation>
    </message>
    <message>
        <source>Not a directory</source>
        <translation>N'est pas un dossier</translation>
    </message>
    <message>
        <source>Too many levels of symbolic links</source>
        <translation>Trop de niveaux de liens symboliques</translation>
    </message>
    <message>
        <source>File name too long</source>
        <translation>Nom de fichier trop long</translation>
    </message>
    <message>
        <source>No space left on device</source>
        <translation>Aucun espace disponible sur le périphérique</translation>
    </message>
    <message>
        <source>Disk quota exceeded</source>
        <translation>Quota de disque dépassé</translation>
    </message>
    <message>
        <source>Read-only file system</source>
        <translation>Système de fichiers accessible en lecture seulement</translation>
    </message>
    <message>
        <source>Input/output error</source>
        <translation>Erreur d'entrée/sortie</translation>
    </message>
    <message>
        <source>File too large</source>
        <translation>Fichier trop volumineux</translation>
    </message>
    <message>
        <source>Text file busy</source>
        <translation>Fichier texte occupé</translation>
    </message>
    <message>
        <source>Device or resource busy</source>
        <translation>Périphérique ou ressource occupé</translation>
    </message>
    <message>
        <source>The window takes at most %1 characters, %2 on one line and %3 without a space; convert such pages with quillaby-convert</source>
        <translation>La fenêtre accepte au plus %1 caractères, %2 sur une ligne et %3 sans espace ; convertissez de telles pages avec quillaby-convert</translation>
    </message>
    <message>
        <source>Click here to look for an update on %1.</source>
        <translation>Cliquez ici pour chercher une mise à jour sur %1.</translation>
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
        <translation>La page web de la fenêtre du haut sera convertie pour que 
les robots à spam et les autres ne puissent pas copier 
automatiquement vos informations.

A. Remarques :
@ et . dans les adresses e-mail ainsi que les chiffres
seront convertis.
Le texte sera converti sauf si vous décochez
Texte.
Les balises ne seront converties que si vous
cochez &lt;tag&gt;.

B. Conversion manuelle :
1. Sélectionnez et copiez le texte dans l'éditeur web.
2. Cliquez dans la fenêtre du haut.
3. Collez le texte dans la fenêtre du haut.
4. Cliquez sur la barre. Le texte sera converti et 
copié.
5. Collez le texte converti dans l'éditeur web.

C. Conversion automatique :
1.  Sélectionnez et copiez le texte dans l'éditeur web.
2.  Double-cliquez dans la fenêtre du haut.
3.  Collez le texte converti dans l'éditeur web.

D. Enregistrement automatique
Pour enregistrer le résultat avec la boîte de dialogue, 
double-cliquez dans la fenêtre de texte du bas.

E. Structure de base d'une page web
1.  Dans la fenêtre du haut vide, un double-clic sur la 
barre crée la structure de base d'une page web. La 
fenêtre devient verte.
2.  Après avoir ajouté du texte, un double-clic à la fin 
d'un paragraphe y ajoute la balise &lt;p&gt;. 

F. Aide
Ce texte d'aide disparaîtra automatiquement.</translation>
    </message>
    <message numerus="yes">
        <source>%n characters</source>
        <translation><numerusform>%n caractère</numerusform><numerusform>%n caractères</numerusform></translation>
    </message>
    <message numerus="yes">
        <source>%n characters converted; the result is on the clipboard</source>
        <translation><numerusform>%n caractère converti ; le résultat est dans le presse-papiers</numerusform><numerusform>%n caractères convertis ; le résultat est dans le presse-papiers</numerusform></translation>
    </message>
    <message>
        <source>Cannot open file %1: %2</source>
        <translation>Impossible d'ouvrir le fichier %1 : %2</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>ce n'est pas un fichier ordinaire</translation>
    </message>
    <message>
        <source>File %1 is too long for the window: it has %2 bytes. %3</source>
        <translation>Le fichier %1 est trop long pour la fenêtre : il contient %2 octets. %3</translation>
    </message>
    <message>
        <source>File %1</source>
        <translation>Le fichier %1</translation>
    </message>
    <message>
        <source>%1: 1 byte was not valid UTF-8 and was read as Windows-1252</source>
        <translation>%1 : 1 octet n'était pas de l'UTF-8 valide et a été lu comme Windows-1252</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n bytes were not valid UTF-8 and were read as Windows-1252</source>
        <translation><numerusform>%1 : %n octet n'était pas de l'UTF-8 valide et a été lu comme Windows-1252</numerusform><numerusform>%1 : %n octets n'étaient pas de l'UTF-8 valide et ont été lus comme Windows-1252</numerusform></translation>
    </message>
    <message>
        <source>These files could not be read:
%1</source>
        <translation>Ces fichiers n'ont pas pu être lus :
%1</translation>
    </message>
    <message>
        <source>%1 is too long for the window: it has %2 characters. %3</source>
        <translation>%1 : trop long pour la fenêtre, %2 caractères. %3</translation>
    </message>
    <message>
        <source>%1 is too long for the window: it has a line of %2 characters. %3</source>
        <translation>%1 : trop long pour la fenêtre, une ligne de %2 caractères. %3</translation>
    </message>
    <message>
        <source>%1 is too long for the window: it has %2 characters without a space or a line break. %3</source>
        <translation>%1 : trop long pour la fenêtre, %2 caractères sans espace ni saut de ligne. %3</translation>
    </message>
    <message>
        <source>%1. It is on the clipboard.</source>
        <translation>%1. Il est dans le presse-papiers.</translation>
    </message>
    <message>
        <source>Cannot create file %1: %2</source>
        <translation>Impossible de créer le fichier %1 : %2</translation>
    </message>
    <message>
        <source>Stream write error: %1: %2</source>
        <translation>Erreur d'écriture : %1 : %2</translation>
    </message>
    <message>
        <source>Stream write error: %1: %2; the file is as it was</source>
        <translation>Erreur d'écriture : %1 : %2 ; le fichier est resté tel quel</translation>
    </message>
    <message>
        <source>Stream write error: %1: %2; the file now holds the first %3 bytes of the new text, then the old text from there</source>
        <translation>Erreur d'écriture : %1 : %2 ; le fichier contient maintenant les %3 premiers octets du nouveau texte, puis l'ancien texte</translation>
    </message>
    <message>
        <source>Stream write error: %1: %2; the file now holds neither its old text nor the new one</source>
        <translation>Erreur d'écriture : %1 : %2 ; le fichier ne contient plus ni son ancien texte ni le nouveau</translation>
    </message>
    <message>
        <source>Unable to write to %1</source>
        <translation>Impossible d'écrire dans %1</translation>
    </message>
    <message>
        <source>Unexpected error</source>
        <translation>Erreur inattendue</translation>
    </message>
    <message>
        <source>Click to Convert from Text to HTML</source>
        <translation>Cliquez pour convertir le texte en HTML</translation>
    </message>
    <message>
        <source> &amp;Text</source>
        <translation> &amp;Texte</translation>
    </message>
    <message>
        <source>&lt;t&amp;ag&gt;</source>
        <translation>&lt;t&amp;ag&gt;</translation>
    </message>
    <message>
        <source>No Text to Convert</source>
        <translation>Aucun texte à convertir</translation>
    </message>
    <message>
        <source>Web text to convert</source>
        <translation>Texte web à convertir</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Résultat</translation>
    </message>
    <message>
        <source>Look for an update</source>
        <translation>Chercher une mise à jour</translation>
    </message>
    <message>
        <source>Divider between the text and the result</source>
        <translation>Séparateur entre le texte et le résultat</translation>
    </message>
    <message>
        <source>Paste web text or double click for automatic conversion. If window is green, double-click will enter &lt;p&gt; tag.</source>
        <translation>Collez du texte web ou double-cliquez pour une conversion automatique. Si la fenêtre est verte, un double-clic ajoute la balise &lt;p&gt;.</translation>
    </message>
    <message>
        <source>Result window is automatically saved in clipboard. Double click to save result to file.</source>
        <translation>Le résultat est copié automatiquement dans le presse-papiers. Double-cliquez pour l'enregistrer dans un fichier.</translation>
    </message>
    <message>
        <source>Click once to convert text in upper window. Result is saved in clipboard. Double-click to add basic web page tags in blank window.</source>
        <translation>Cliquez une fois pour convertir le texte de la fenêtre du haut. Le résultat va dans le presse-papiers. Double-cliquez pour ajouter la structure de base d'une page web dans une fenêtre vide.</translation>
    </message>
    <message>
        <source>If checked, alpha characters will be converted in addition to numbers.</source>
        <translation>Si coché, les lettres sont converties en plus des chiffres.</translation>
    </message>
    <message>
        <source>If checked, information inside tags will be converted.</source>
        <translation>Si coché, le contenu des balises est converti.</translation>
    </message>
    <message>
        <source>Convert</source>
        <translation>Convertir</translation>
    </message>
    <message>
        <source>Save Result</source>
        <translation>Enregistrer le résultat</translation>
    </message>
    <message>
        <source>Page Skeleton</source>
        <translation>Structure de page</translation>
    </message>
    <message>
        <source>Paragraph Mark</source>
        <translation>Marque de paragraphe</translation>
    </message>
    <message>
        <source>HTML (*.html *.htm)</source>
        <translation>HTML (*.html *.htm)</translation>
    </message>
    <message>
        <source>Text (*.txt)</source>
        <translation>Texte (*.txt)</translation>
    </message>
    <message>
        <source>The text</source>
        <translation>Le texte</translation>
    </message>
    <message>
        <source>The result</source>
        <translation>Le résultat</translation>
    </message>
    <message>
        <source>The files' text</source>
        <translation>Le texte des fichiers</translation>
    </message>
</context>
</TS>
