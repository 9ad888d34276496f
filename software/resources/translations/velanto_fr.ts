<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Arguments</name>
    <message>
        <source>Use the simulated unit instead of a real one.</source>
        <translation>Utiliser l’appareil simulé au lieu d’un appareil réel.</translation>
    </message>
    <message>
        <source>Do not use the simulated unit (wins over -s).</source>
        <translation>Ne pas utiliser l’appareil simulé (l’emporte sur -s).</translation>
    </message>
    <message>
        <source>Collect the log in the log window (shown and hidden with Ctrl+L).</source>
        <translation>Recueillir le journal dans la fenêtre du journal (affichée et masquée avec Ctrl+L).</translation>
    </message>
    <message>
        <source>Upgrades the firmware of Velanto studio flash units over USB (DfuSe bootloader 0483:df11).</source>
        <translation>Met à jour le micrologiciel des flashs de studio Velanto par USB (chargeur d’amorçage DfuSe 0483:df11).</translation>
    </message>
    <message>
        <source>Show the tool&apos;s version and that of its dfu-util.</source>
        <translation>Afficher la version de l’outil et celle de son dfu-util.</translation>
    </message>
    <message>
        <source>Show this help.</source>
        <translation>Afficher cette aide.</translation>
    </message>
    <message>
        <source>Show this help and Qt&apos;s own options.</source>
        <translation>Afficher cette aide et les options propres à Qt.</translation>
    </message>
    <message>
        <source>VALUE</source>
        <translation>VALEUR</translation>
    </message>
    <message>
        <source>Qt&apos;s own options, as the Qt documentation of QGuiApplication and QApplication describes them:</source>
        <translation>Les options propres à Qt, telles que la documentation de Qt les décrit pour QGuiApplication et QApplication&#xa0;:</translation>
    </message>
</context>
<context>
    <name>LogWindowDialog</name>
    <message>
        <source>Clear</source>
        <translation>Effacer</translation>
    </message>
    <message>
        <source>Save output</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>Hide log</source>
        <translation>Masquer</translation>
    </message>
    <message>
        <source>Save Log Output</source>
        <translation>Enregistrer le journal</translation>
    </message>
    <message>
        <source>Text Files (*.txt);;All Files (*)</source>
        <translation>Fichiers texte (*.txt);;Tous les fichiers (*)</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>&lt;nobr&gt;File &apos;%1&apos;&lt;br/&gt;cannot be opened for writing.&lt;br/&gt;&lt;br/&gt;The log output could &lt;b&gt;not&lt;/b&gt; be saved!&lt;/nobr&gt;</source>
        <translation>&lt;nobr&gt;Le fichier «&#xa0;%1&#xa0;»&lt;br/&gt;ne peut pas être ouvert en écriture.&lt;br/&gt;&lt;br/&gt;Le journal n’a &lt;b&gt;pas&lt;/b&gt; été enregistré&#xa0;!&lt;/nobr&gt;</translation>
    </message>
    <message>
        <source>&lt;nobr&gt;File &apos;%1&apos;&lt;br/&gt;could not be written: %2&lt;br/&gt;&lt;br/&gt;The log output could &lt;b&gt;not&lt;/b&gt; be saved!&lt;/nobr&gt;</source>
        <translation>&lt;nobr&gt;Le fichier «&#xa0;%1&#xa0;»&lt;br/&gt;n’a pas pu être écrit&#xa0;: %2&lt;br/&gt;&lt;br/&gt;Le journal n’a &lt;b&gt;pas&lt;/b&gt; été enregistré&#xa0;!&lt;/nobr&gt;</translation>
    </message>
</context>
<context>
    <name>QCommandLineParser</name>
    <message>
        <source>Usage: %1</source>
        <translation>Utilisation : %1</translation>
    </message>
    <message>
        <source>[options]</source>
        <translation>[options]</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>Options :</translation>
    </message>
    <message>
        <source>Arguments:</source>
        <translation>Arguments :</translation>
    </message>
    <message>
        <source>Unknown option &apos;%1&apos;.</source>
        <translation>Option inconnue «&#xa0;%1&#xa0;».</translation>
    </message>
    <message>
        <source>Unknown options: %1.</source>
        <translation>Options inconnues : %1.</translation>
    </message>
    <message>
        <source>Missing value after &apos;%1&apos;.</source>
        <translation>Valeur manquante après «&#xa0;%1&#xa0;».</translation>
    </message>
    <message>
        <source>Unexpected value after &apos;%1&apos;.</source>
        <translation>Valeur inattendue après «&#xa0;%1&#xa0;».</translation>
    </message>
</context>
<context>
    <name>Startup</name>
    <message>
        <source>Velanto Firmware Upgrade Tool</source>
        <translation>Velanto – Mise à jour du micrologiciel</translation>
    </message>
</context>
<context>
    <name>Wiring</name>
    <message>
        <source>Done. Disconnect USB cable.</source>
        <translation>Terminé. Retirez le câble USB.</translation>
    </message>
    <message>
        <source>FW differs</source>
        <translation>Micrologiciel différent</translation>
    </message>
    <message>
        <source>Upgrading firmware</source>
        <translation>Mise à jour en cours</translation>
    </message>
    <message>
        <source>Uploading &amp; verifying</source>
        <translation>Lecture et vérification</translation>
    </message>
</context>
<context>
    <name>cli</name>
    <message>
        <source>no shared record is set ([record] shared= in velanto-upgrade.conf)</source>
        <translation>aucun registre partagé n’est défini ([record] shared= dans velanto-upgrade.conf)</translation>
    </message>
    <message>
        <source>%1 forwarded, %2 set aside, %3 waiting
</source>
        <translation>%1 transmises, %2 mises de côté, %3 en attente
</translation>
    </message>
    <message>
        <source>the shared record cannot be reached: %1; %2 attempts wait</source>
        <translation>le registre partagé est injoignable&#xa0;: %1&#xa0;; %2 tentatives attendent</translation>
    </message>
    <message>
        <source>the local record cannot be read: %1</source>
        <translation>le registre local ne peut pas être lu&#xa0;: %1</translation>
    </message>
    <message>
        <source>--json or --csv, not both</source>
        <translation>--json ou --csv, pas les deux</translation>
    </message>
    <message>
        <source>history takes show ID, sync, status or nothing, not: %1</source>
        <translation>history accepte show ID, sync, status ou rien, pas&#xa0;: %1</translation>
    </message>
    <message>
        <source>the service record cannot be read: %1</source>
        <translation>le registre de service ne peut pas être lu&#xa0;: %1</translation>
    </message>
    <message>
        <source>%1 attempts wait to be forwarded to the shared record%2
</source>
        <translation>%1 tentatives attendent d’être transmises au registre partagé%2
</translation>
    </message>
    <message>
        <source> (none is set)</source>
        <translation> (aucun n’est défini)</translation>
    </message>
    <message>
        <source>no attempt %1 in the service record</source>
        <translation>aucune tentative %1 dans le registre de service</translation>
    </message>
    <message>
        <source>--%1 needs a date such as 2027-01-04, not: %2</source>
        <translation>--%1 demande une date comme 2027-01-04, pas&#xa0;: %2</translation>
    </message>
    <message>
        <source>--limit needs a number above 0, not: %1</source>
        <translation>--limit demande un nombre supérieur à 0, pas&#xa0;: %1</translation>
    </message>
</context>
<context>
    <name>cli::AttemptRecorder</name>
    <message>
        <source>the attempt is not recorded: %1</source>
        <translation>la tentative n’est pas enregistrée&#xa0;: %1</translation>
    </message>
</context>
<context>
    <name>cli::Bench</name>
    <message>
        <source>none</source>
        <translation>aucun</translation>
    </message>
    <message>
        <source>Exit status %1.</source>
        <translation>Code de sortie %1.</translation>
    </message>
    <message>
        <source>verified</source>
        <translation>vérifié</translation>
    </message>
    <message>
        <source>was current, verified</source>
        <translation>était à jour, vérifié</translation>
    </message>
    <message>
        <source>flash differs from the image</source>
        <translation>la flash diffère de l’image</translation>
    </message>
    <message>
        <source>write failed</source>
        <translation>écriture échouée</translation>
    </message>
    <message>
        <source>read failed</source>
        <translation>lecture échouée</translation>
    </message>
    <message>
        <source>another product</source>
        <translation>autre produit</translation>
    </message>
    <message>
        <source>blank OTP block</source>
        <translation>bloc OTP vierge</translation>
    </message>
    <message>
        <source>no usable product record</source>
        <translation>aucun enregistrement de produit utilisable</translation>
    </message>
    <message>
        <source>busy: another program drives it</source>
        <translation>occupé : un autre programme le pilote</translation>
    </message>
    <message>
        <source>left before the write</source>
        <translation>retiré avant l’écriture</translation>
    </message>
    <message>
        <source>written, did not return: not verified</source>
        <translation>écrit, pas revenu : non vérifié</translation>
    </message>
    <message>
        <source>stopped before the write</source>
        <translation>arrêté avant l’écriture</translation>
    </message>
    <message>
        <source>another unit answers with this serial: not written</source>
        <translation>un autre appareil répond avec ce numéro de série : non écrit</translation>
    </message>
    <message>
        <source>unplug it</source>
        <translation>le débrancher</translation>
    </message>
    <message>
        <source>unplug it; it cannot be upgraded here</source>
        <translation>le débrancher ; il ne peut pas être mis à jour ici</translation>
    </message>
    <message>
        <source>put it into bootloader mode again to verify it</source>
        <translation>le remettre en mode chargeur d’amorçage pour le vérifier</translation>
    </message>
    <message>
        <source>unplug it; plug it in again to upgrade it</source>
        <translation>le débrancher ; le rebrancher pour le mettre à jour</translation>
    </message>
    <message>
        <source>unplug both; plug in one at a time</source>
        <translation>débrancher les deux ; les brancher un par un</translation>
    </message>
    <message>
        <source>unplug it; plug it in again once the other program is done</source>
        <translation>le débrancher ; le rebrancher quand l’autre programme a fini</translation>
    </message>
    <message>
        <source>unplug it; it is not tried again until it is plugged in again</source>
        <translation>le débrancher ; il n’est réessayé qu’une fois rebranché</translation>
    </message>
    <message>
        <source>units found by udev</source>
        <translation>appareils détectés par udev</translation>
    </message>
    <message>
        <source>units found by polling every second</source>
        <translation>appareils détectés par interrogation chaque seconde</translation>
    </message>
    <message>
        <source>Bench %1: %2; %3; record: %4</source>
        <translation>Poste %1 : %2 ; %3 ; registre : %4</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1  %2  %3  skipped: not on the bench&apos;s ports (%4); left alone</source>
        <translation>%1  %2  %3  ignoré : pas sur les ports du poste (%4) ; laissé tel quel</translation>
    </message>
    <message>
        <source>verified %1, failed %2, waiting %3</source>
        <translation>vérifiés %1, échoués %2, en attente %3</translation>
    </message>
    <message>
        <source>Summary: %1 unit(s)</source>
        <translation>Résumé : %1 appareil(s)</translation>
    </message>
    <message>
        <source>Signal %1: nothing new starts; the running writes end whole and their units are verified if they return within %2 s.</source>
        <translation>Signal %1 : rien de nouveau ne commence ; les écritures en cours se terminent entières et leurs appareils sont vérifiés s’ils reviennent dans les %2 s.</translation>
    </message>
    <message>
        <source>%1 unit(s) have an outcome: the bench stops once the running units end.</source>
        <translation>%1 appareil(s) ont un résultat : le poste s’arrête dès que les appareils en cours ont fini.</translation>
    </message>
    <message>
        <source>No unit for %1 s: the bench stops.</source>
        <translation>Aucun appareil depuis %1 s : le poste s’arrête.</translation>
    </message>
    <message>
        <source>The bench stops after the running writes: %1</source>
        <translation>Le poste s’arrête après les écritures en cours : %1</translation>
    </message>
    <message>
        <source>velanto-upgrade-cli: another bench runs on this machine (process %1, lock %2); one bench at a time</source>
        <translation>velanto-upgrade-cli : un autre poste tourne sur cette machine (processus %1, verrou %2) ; un seul poste à la fois</translation>
    </message>
    <message>
        <source>velanto-upgrade-cli: the record %1 cannot be written (%2); the bench does not start without it</source>
        <translation>velanto-upgrade-cli : le registre %1 ne peut pas être écrit (%2) ; le poste ne démarre pas sans lui</translation>
    </message>
</context>
<context>
    <name>cli::CommandLine</name>
    <message>
        <source>Try &apos;velanto-upgrade-cli --help&apos;.</source>
        <translation>Essayez «&#xa0;velanto-upgrade-cli --help&#xa0;».</translation>
    </message>
    <message>
        <source>no command given</source>
        <translation>aucune commande indiquée</translation>
    </message>
    <message>
        <source>one command only, not: %1</source>
        <translation>une seule commande, pas&#xa0;: %1</translation>
    </message>
    <message>
        <source>unknown command: %1</source>
        <translation>commande inconnue&#xa0;: %1</translation>
    </message>
    <message>
        <source>--wait needs a number of seconds from 0 to %1, not: %2</source>
        <translation>--wait attend un nombre de secondes de 0 à %1, pas&#xa0;: %2</translation>
    </message>
    <message>
        <source>--force belongs to upgrade</source>
        <translation>--force ne s’emploie qu’avec upgrade</translation>
    </message>
    <message>
        <source>list shows every unit and takes no --serial</source>
        <translation>list affiche tous les appareils et n’accepte pas --serial</translation>
    </message>
    <message>
        <source>--%1 needs a whole number from %2 to %3, not: %4</source>
        <translation>--%1 demande un nombre entier de %2 à %3, pas : %4</translation>
    </message>
    <message>
        <source>Usage: velanto-upgrade-cli [options] list|info|upgrade|verify|bench

Upgrades Velanto studio flash units in their USB DfuSe bootloader (0483:df11).

Commands:
  list     every unit in bootloader mode: serial, USB path, product, firmware
           revision and whether it needs the upgrade
  info     everything read from one unit and how it compares with the image
  upgrade  write the embedded firmware when the revision differs, wait for the
           unit to come back in bootloader mode and verify it byte for byte
  verify   read the unit&apos;s flash back and compare it with the image
  bench    upgrade every unit plugged in, side by side, once per plug, until
           stopped (Ctrl+C); one line per unit, then a summary

Options:
  --serial S      drive the unit with serial S; without it exactly one unit
                  must be attached
  --force         upgrade: write even when the unit runs the embedded revision
  --wait SECONDS  upgrade, bench: wait that long for a unit to return
                  (default 300)
  --count N       bench: stop once N units have an outcome
  --idle-exit S   bench: stop after S seconds without a unit
  --jobs N        bench: drive at most N units at once (default: all)
  --ports LIST    bench: drive only the units at these USB paths, e.g. 1-1.2,3-4
  --simulator     send every dfu-util command to the simulator script
  --json          print one JSON object per line for each event, on standard
                  output
  --verbose       write each dfu-util command and its result to standard error
  -h, --help      show this help
  -v, --version   show the version and the carried firmware image

Exit status: 0 done (verified or already current), 1 usage, 2 no unit or several
without --serial (or the unit is busy), 3 the unit cannot be upgraded here
(other product, blank OTP block), 4 verification differs, 5 a read or write
failed (or the working files cannot be put into TMPDIR, or the working image or
dfu-util is not the one carried), 6 access denied, 7 written but not verified
(the unit did not come back), 128+N stopped by signal N. bench: 0 when every
unit ended verified or current, else the worst of its units&apos; statuses (6, 5, 4,
7, 2, 3 in that order), 2 when another bench runs.
</source>
        <translation>Utilisation : velanto-upgrade-cli [options] list|info|upgrade|verify|bench

Met à jour les flashs de studio Velanto dans leur chargeur d’amorçage USB DfuSe
(0483:df11).

Commandes :
  list     chaque appareil en mode chargeur d’amorçage : numéro de série, chemin
           USB, produit, révision du micrologiciel et besoin de mise à jour
  info     tout ce qui a été lu sur un appareil et sa comparaison avec l’image
  upgrade  écrire le micrologiciel intégré si la révision diffère, attendre le
           retour de l’appareil en mode chargeur d’amorçage et le vérifier octet
           par octet
  verify   relire la mémoire flash de l’appareil et la comparer avec l’image
  bench    mettre à jour chaque appareil branché, côte à côte, une fois par
           branchement, jusqu’à l’arrêt (Ctrl+C) ; une ligne par appareil,
           puis un résumé

Options :
  --serial S        piloter l’appareil de numéro de série S ; sans cette option,
                    un seul appareil doit être branché
  --force           upgrade : écrire même si l’appareil a la révision intégrée
  --wait SECONDES   upgrade, bench : attendre le retour d’un appareil aussi
                    longtemps (300 par défaut)
  --count N         bench : s’arrêter dès que N appareils ont un résultat
  --idle-exit S     bench : s’arrêter après S secondes sans appareil
  --jobs N          bench : piloter au plus N appareils à la fois (par
                    défaut : tous)
  --ports LISTE     bench : ne piloter que les appareils à ces chemins USB,
                    par ex. 1-1.2,3-4
  --simulator       envoyer chaque commande dfu-util au script de simulation
  --json            écrire un objet JSON par ligne et par événement, sur la
                    sortie standard
  --verbose         écrire les commandes dfu-util et leurs résultats sur la
                    sortie d’erreur
  -h, --help        afficher cette aide
  -v, --version     afficher la version et l’image du micrologiciel portée

Code de sortie : 0 terminé (vérifié ou déjà à jour), 1 usage incorrect, 2 aucun
appareil ou plusieurs sans --serial (ou l’appareil est occupé), 3 l’appareil ne
peut pas être mis à jour ici (autre produit, bloc OTP vierge), 4 la vérification
diffère, 5 une lecture ou une écriture a échoué (ou les fichiers de travail ne
tiennent pas dans TMPDIR, ou l’image de travail ou dfu-util n’est pas celui
porté), 6 accès refusé, 7 écrit mais pas vérifié (l’appareil n’est pas revenu),
128+N arrêté par le signal N. bench : 0 si chaque appareil a fini vérifié ou
à jour, sinon le pire code de ses appareils (dans l’ordre 6, 5, 4, 7, 2, 3),
2 si un autre poste tourne.
</translation>
    </message>
    <message>
        <source>--%1 belongs to bench</source>
        <translation>--%1 appartient à bench</translation>
    </message>
    <message>
        <source>bench drives every unit plugged in and takes no --%1</source>
        <translation>bench pilote chaque appareil branché et ne prend pas --%1</translation>
    </message>
    <message>
        <source>--ports needs USB paths such as 1-1.2,3-4, not: &apos;%1&apos;</source>
        <translation>--ports demande des chemins USB comme 1-1.2,3-4, pas : « %1 »</translation>
    </message>
    <message>
        <source>--ports needs at least one USB path, such as 1-1.2</source>
        <translation>--ports demande au moins un chemin USB, par exemple 1-1.2</translation>
    </message>
    <message>
        <source>--serial needs a unit&apos;s serial as list shows it: 1 to %1 characters, without commas or control characters</source>
        <translation>--serial attend le numéro de série d’un appareil tel que list l’affiche : 1 à %1 caractères, sans virgule ni caractère de contrôle</translation>
    </message>
</context>
<context>
    <name>cli::PlainReporter</name>
    <message>
        <source>  1. Disconnect power cable
  2. Wait for 2 minutes
  3. Press left &quot;MODEL&quot; button while connecting power cable
  4. Connect USB cable
</source>
        <translation>  1. Débranchez l’alimentation
  2. Attendez 2 minutes
  3. Maintenez le bouton gauche «&#xa0;MODEL&#xa0;» enfoncé en rebranchant l’alimentation
  4. Reliez le câble USB
</translation>
    </message>
    <message>
        <source>unit %1</source>
        <translation>l’appareil %1</translation>
    </message>
    <message>
        <source>no firmware of its own</source>
        <translation>sans micrologiciel propre</translation>
    </message>
    <message>
        <source>firmware %1</source>
        <translation>micrologiciel %1</translation>
    </message>
    <message>
        <source>needs the upgrade to %1</source>
        <translation>à mettre à jour en %1</translation>
    </message>
    <message>
        <source>current</source>
        <translation>à jour</translation>
    </message>
    <message>
        <source>cannot be upgraded here: another product</source>
        <translation>mise à jour impossible ici&#xa0;: autre produit</translation>
    </message>
    <message>
        <source>cannot be upgraded here: blank OTP block</source>
        <translation>mise à jour impossible ici&#xa0;: bloc OTP vierge</translation>
    </message>
    <message>
        <source>busy: another process drives it</source>
        <translation>occupé&#xa0;: un autre processus le pilote</translation>
    </message>
    <message>
        <source>cannot be upgraded here: unreadable</source>
        <translation>mise à jour impossible ici&#xa0;: illisible</translation>
    </message>
    <message>
        <source>unknown product</source>
        <translation>produit inconnu</translation>
    </message>
    <message>
        <source>Unit %1 at USB path %2</source>
        <translation>Appareil %1 au chemin USB %2</translation>
    </message>
    <message>
        <source>OTP block:</source>
        <translation>Bloc OTP&#xa0;:</translation>
    </message>
    <message>
        <source>  blank (never programmed)</source>
        <translation>  vierge (jamais programmé)</translation>
    </message>
    <message>
        <source>  record:   %1</source>
        <translation>  fiche&#xa0;:    %1</translation>
    </message>
    <message>
        <source>valid</source>
        <translation>valide</translation>
    </message>
    <message>
        <source>invalid</source>
        <translation>non valide</translation>
    </message>
    <message>
        <source>  product:  %1 (type %2)</source>
        <translation>  produit&#xa0;:  %1 (type %2)</translation>
    </message>
    <message>
        <source>  reserved: %1</source>
        <translation>  réservé&#xa0;:  %1</translation>
    </message>
    <message>
        <source>  payload:  %1</source>
        <translation>  données&#xa0;:  %1</translation>
    </message>
    <message>
        <source>Firmware information block:</source>
        <translation>Bloc d’informations du micrologiciel&#xa0;:</translation>
    </message>
    <message>
        <source>  none usable for this unit&apos;s product</source>
        <translation>  aucun utilisable pour le produit de cet appareil</translation>
    </message>
    <message>
        <source>  product:  type %1</source>
        <translation>  produit&#xa0;:  type %1</translation>
    </message>
    <message>
        <source>  name:     %1</source>
        <translation>  nom&#xa0;:      %1</translation>
    </message>
    <message>
        <source>  revision: %1</source>
        <translation>  révision&#xa0;: %1</translation>
    </message>
    <message>
        <source>Embedded image: %1 firmware %2</source>
        <translation>Image intégrée&#xa0;: %1, micrologiciel %2</translation>
    </message>
    <message>
        <source>Verdict: %1</source>
        <translation>Verdict&#xa0;: %1</translation>
    </message>
    <message>
        <source>the unit</source>
        <translation>l’appareil</translation>
    </message>
    <message>
        <source>no unit in bootloader mode is attached</source>
        <translation>aucun appareil en mode chargeur d’amorçage n’est branché</translation>
    </message>
    <message>
        <source>several units are attached; name one with --serial</source>
        <translation>plusieurs appareils sont branchés&#xa0;; désignez-en un avec --serial</translation>
    </message>
    <message>
        <source>no unit with serial %1 is attached</source>
        <translation>aucun appareil de numéro de série %1 n’est branché</translation>
    </message>
    <message>
        <source>the attached unit is not ready (its listing is incomplete or has no serial); reconnect it</source>
        <translation>l’appareil branché n’est pas prêt (sa description est incomplète ou sans numéro de série)&#xa0;; rebranchez-le</translation>
    </message>
    <message>
        <source>a unit is attached that this user may not open; the tool&apos;s udev rule is installed: unplug the unit and plug it in again, or log out and log in again</source>
        <translation>un appareil est branché, mais cet utilisateur ne peut pas l’ouvrir&#xa0;; la règle udev de l’outil est installée&#xa0;: débranchez l’appareil et rebranchez-le, ou fermez la session et rouvrez-la</translation>
    </message>
    <message>
        <source>a unit is attached that this user may not open; install the udev rule from the source folder (sudo scripts/udev-rule.sh install) and reconnect the unit</source>
        <translation>un appareil est branché, mais cet utilisateur ne peut pas l’ouvrir&#xa0;; installez la règle udev depuis le dossier source (sudo scripts/udev-rule.sh install) et rebranchez l’appareil</translation>
    </message>
    <message>
        <source>%1 is another product (%2); this image is for %3</source>
        <translation>%1 est un autre produit (%2)&#xa0;; cette image est pour %3</translation>
    </message>
    <message>
        <source>%1 has a blank OTP block and cannot be upgraded here</source>
        <translation>%1 a un bloc OTP vierge et ne peut pas être mis à jour ici</translation>
    </message>
    <message>
        <source>%1 holds no usable product record and cannot be upgraded here</source>
        <translation>%1 ne porte aucune fiche produit utilisable et ne peut pas être mis à jour ici</translation>
    </message>
    <message>
        <source>reading %1 failed</source>
        <translation>la lecture de %1 a échoué</translation>
    </message>
    <message>
        <source>writing %1 failed; repeat the upgrade</source>
        <translation>l’écriture sur %1 a échoué&#xa0;; recommencez la mise à jour</translation>
    </message>
    <message>
        <source>the attached units changed before the write; nothing was written</source>
        <translation>les appareils branchés ont changé avant l’écriture&#xa0;; rien n’a été écrit</translation>
    </message>
    <message>
        <source>%1 did not come back in bootloader mode within %2 s</source>
        <translation>%1 n’est pas revenu en mode chargeur d’amorçage en %2 s</translation>
    </message>
    <message>
        <source>reading back the flash of %1 failed</source>
        <translation>la relecture de la mémoire flash de %1 a échoué</translation>
    </message>
    <message>
        <source>cannot prepare the working directory: %1</source>
        <translation>impossible de préparer le dossier de travail&#xa0;: %1</translation>
    </message>
    <message>
        <source>stopped by signal %1</source>
        <translation>arrêté par le signal %1</translation>
    </message>
    <message>
        <source> (dfu-util exit code %1)</source>
        <translation> (code de sortie de dfu-util&#xa0;: %1)</translation>
    </message>
    <message>
        <source>Erasing</source>
        <translation>Effacement</translation>
    </message>
    <message>
        <source>Writing</source>
        <translation>Écriture</translation>
    </message>
    <message>
        <source>Reading</source>
        <translation>Lecture</translation>
    </message>
    <message>
        <source>%1, %2: %3</source>
        <translation>%1, %2&#xa0;: %3</translation>
    </message>
    <message>
        <source>Writing firmware %1 to %2; do not disconnect it.</source>
        <translation>Écriture du micrologiciel %1 sur %2&#xa0;; ne le débranchez pas.</translation>
    </message>
    <message>
        <source>Signal %1: the write goes on and the run stops when it has ended.</source>
        <translation>Signal %1&#xa0;: l’écriture continue, l’exécution s’arrêtera ensuite.</translation>
    </message>
    <message>
        <source>Firmware written.</source>
        <translation>Micrologiciel écrit.</translation>
    </message>
    <message>
        <source>The unit restarts. If it does not come back in bootloader mode by itself,
repeat the bootloader steps:
</source>
        <translation>L’appareil redémarre. S’il ne revient pas de lui-même en mode chargeur d’amorçage,
répétez les étapes du chargeur d’amorçage&#xa0;:
</translation>
    </message>
    <message>
        <source>Waiting up to %1 s for %2 to return.</source>
        <translation>Attente du retour de %2 pendant %1 s au plus.</translation>
    </message>
    <message>
        <source>Unit %1 is back in bootloader mode.</source>
        <translation>L’appareil %1 est revenu en mode chargeur d’amorçage.</translation>
    </message>
    <message>
        <source>Verifying %1 against firmware %2.</source>
        <translation>Vérification de %1 par rapport au micrologiciel %2.</translation>
    </message>
    <message>
        <source>Verified: %1 holds exactly firmware %2.</source>
        <translation>Vérifié&#xa0;: %1 contient exactement le micrologiciel %2.</translation>
    </message>
    <message>
        <source>Verification failed: the flash of %1 differs from firmware %2.</source>
        <translation>Échec de la vérification&#xa0;: la mémoire flash de %1 diffère du micrologiciel %2.</translation>
    </message>
    <message>
        <source>writing %1 failed while erasing at %2%; repeat the upgrade</source>
        <translation>l’écriture sur %1 a échoué pendant l’effacement à %2&#xa0;%&#xa0;; recommencez la mise à jour</translation>
    </message>
    <message>
        <source>writing %1 failed while writing at %2%; repeat the upgrade</source>
        <translation>l’écriture sur %1 a échoué à %2&#xa0;%&#xa0;; recommencez la mise à jour</translation>
    </message>
    <message>
        <source>: dfu-util made no progress for %1 s and was stopped</source>
        <translation> : dfu-util n’a pas progressé pendant %1 s et a été arrêté</translation>
    </message>
    <message>
        <source>Firmware written. dfu-util&apos;s exit code %1 comes from the leave request alone, which the unit did not confirm as it restarted; the verification decides.</source>
        <translation>Micrologiciel écrit. Le code de sortie %1 de dfu-util ne vient que de la demande de sortie du chargeur d’amorçage, que l’appareil n’a pas confirmée en redémarrant&#xa0;; la vérification tranchera.</translation>
    </message>
    <message>
        <source>Unit %1 reports firmware %2 but its flash differs (a write cut short leaves it so): writing it once more.</source>
        <translation>L’appareil %1 indique le micrologiciel %2 mais sa mémoire flash diffère (comme après une écriture interrompue)&#xa0;: nouvelle écriture.</translation>
    </message>
    <message>
        <source>the working copy of the firmware image, %1, is missing; nothing was written to %2; run the program again</source>
        <translation>la copie de travail de l’image du micrologiciel, %1, est absente&#xa0;; rien n’a été écrit sur %2&#xa0;; relancez le programme</translation>
    </message>
    <message>
        <source>the working copy of the firmware image, %1, is not the image this program carries; nothing was written to %2; run the program again</source>
        <translation>la copie de travail de l’image du micrologiciel, %1, n’est pas l’image que porte ce programme&#xa0;; rien n’a été écrit sur %2&#xa0;; relancez le programme</translation>
    </message>
    <message>
        <source>the working copy of the firmware image, %1, is missing; nothing was compared with the flash of %2; run the program again</source>
        <translation>la copie de travail de l’image du micrologiciel, %1, est absente&#xa0;; rien n’a été comparé avec la mémoire flash de %2&#xa0;; relancez le programme</translation>
    </message>
    <message>
        <source>the working copy of the firmware image, %1, is not the image this program carries; nothing was compared with the flash of %2; run the program again</source>
        <translation>la copie de travail de l’image du micrologiciel, %1, n’est pas l’image que porte ce programme&#xa0;; rien n’a été comparé avec la mémoire flash de %2&#xa0;; relancez le programme</translation>
    </message>
    <message>
        <source>the working copy of dfu-util or its libusb is missing or not the one this program carries; dfu-util was not started. Run the program again</source>
        <translation>la copie de travail de dfu-util ou de sa libusb est absente ou n’est pas celle que porte ce programme&#xa0;; dfu-util n’a pas été lancé. Relancez le programme</translation>
    </message>
    <message>
        <source>several units are attached (serials %1); name one with --serial</source>
        <translation>plusieurs appareils sont branchés (numéros de série %1)&#xa0;; désignez-en un avec --serial</translation>
    </message>
    <message>
        <source>dfu-util cannot start from the tool&apos;s temporary folder (%1); the folder may not allow programs to run. Set TMPDIR to a folder that does, e.g. TMPDIR=$HOME/.cache velanto-upgrade-cli ...</source>
        <translation>dfu-util ne peut pas démarrer depuis le dossier temporaire de l’outil (%1)&#xa0;; ce dossier interdit peut-être l’exécution de programmes. Choisissez avec TMPDIR un dossier qui la permet, par exemple TMPDIR=$HOME/.cache velanto-upgrade-cli ...</translation>
    </message>
    <message>
        <source>dfu-util could not list the USB devices; reconnect the unit and try again (--verbose shows dfu-util&apos;s commands)</source>
        <translation>dfu-util n’a pas pu lister les périphériques USB&#xa0;; rebranchez l’appareil et réessayez (--verbose affiche les commandes de dfu-util)</translation>
    </message>
    <message>
        <source>%1 is in use by another program (another upgrade, say); wait until it has finished</source>
        <translation>%1 est utilisé par un autre programme (une autre mise à jour, par exemple)&#xa0;; attendez qu’il ait terminé</translation>
    </message>
    <message>
        <source>the disk of the temporary folder %1 is full (the unit is not at fault); free space there, or run again with TMPDIR set to a folder with room</source>
        <translation>le disque du dossier temporaire %1 est plein (l’appareil n’y est pour rien)&#xa0;; libérez-y de la place, ou relancez avec TMPDIR vers un dossier qui en a</translation>
    </message>
    <message>
        <source>the working files cannot be written in the temporary folder %1 (the unit is not at fault); run again with TMPDIR set to a folder you may write</source>
        <translation>les fichiers de travail ne peuvent pas être écrits dans le dossier temporaire %1 (l’appareil n’y est pour rien)&#xa0;; relancez avec TMPDIR vers un dossier accessible en écriture</translation>
    </message>
    <message>
        <source>the working files in the temporary folder %1 were deleted while the program ran; nothing was written; run it again</source>
        <translation>les fichiers de travail du dossier temporaire %1 ont été supprimés pendant le fonctionnement de l’outil&#xa0;; rien n’a été écrit&#xa0;; relancez-le</translation>
    </message>
    <message>
        <source>no readable firmware</source>
        <translation>aucun micrologiciel lisible</translation>
    </message>
    <message>
        <source>needs the upgrade to %1 (its last write was not verified)</source>
        <translation>doit être mis à jour en %1 (sa dernière écriture n’a pas été vérifiée)</translation>
    </message>
    <message>
        <source>Unit without product information</source>
        <translation>Appareil sans information de produit</translation>
    </message>
    <message>
        <source>%1 is in use by the upgrade tool&apos;s window (process %2); wait until it has finished</source>
        <translation>%1 est utilisé par la fenêtre de l’outil de mise à jour (processus %2) ; attendez qu’elle ait terminé</translation>
    </message>
    <message>
        <source>%1 is in use by another velanto-upgrade-cli (process %2); wait until it has finished</source>
        <translation>%1 est utilisé par un autre velanto-upgrade-cli (processus %2) ; attendez qu’il ait terminé</translation>
    </message>
    <message>
        <source>%1 is in use by a velanto-upgrade-cli bench (process %2); wait until it has finished</source>
        <translation>%1 est utilisé par un velanto-upgrade-cli bench (processus %2) ; attendez qu’il ait terminé</translation>
    </message>
    <message>
        <source>%1 is in use by another program (process %2); wait until it has finished</source>
        <translation>%1 est utilisé par un autre programme (processus %2) ; attendez qu’il ait terminé</translation>
    </message>
    <message>
        <source>The firmware was written to %1 but not verified. Verify it with:</source>
        <translation>Le micrologiciel a été écrit sur %1 mais pas vérifié. Vérifiez-le avec :</translation>
    </message>
    <message>
        <source>Repeat the bootloader steps:</source>
        <translation>Refaites les étapes du chargeur d’amorçage :</translation>
    </message>
    <message>
        <source>then run the upgrade again:</source>
        <translation>puis relancez la mise à jour :</translation>
    </message>
    <message>
        <source>%1 was lost during the write, at %2%; its firmware is not complete</source>
        <translation>%1 a été perdu pendant l’écriture, à %2 % ; son micrologiciel est incomplet</translation>
    </message>
</context>
</TS>
