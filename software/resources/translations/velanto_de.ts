<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Arguments</name>
    <message>
        <source>Use the simulated unit instead of a real one.</source>
        <translation>Das simulierte Gerät statt eines echten verwenden.</translation>
    </message>
    <message>
        <source>Do not use the simulated unit (wins over -s).</source>
        <translation>Das simulierte Gerät nicht verwenden (gilt vor -s).</translation>
    </message>
    <message>
        <source>Collect the log in the log window (shown and hidden with Ctrl+L).</source>
        <translation>Das Protokoll im Protokollfenster sammeln (ein- und ausblenden mit Strg+L).</translation>
    </message>
    <message>
        <source>Upgrades the firmware of Velanto studio flash units over USB (DfuSe bootloader 0483:df11).</source>
        <translation>Aktualisiert die Firmware von Velanto-Studioblitzgeräten über USB (DfuSe-Bootloader 0483:df11).</translation>
    </message>
    <message>
        <source>Show the tool&apos;s version and that of its dfu-util.</source>
        <translation>Die Version des Programms und seines dfu-util anzeigen.</translation>
    </message>
    <message>
        <source>Show this help.</source>
        <translation>Diese Hilfe anzeigen.</translation>
    </message>
    <message>
        <source>Show this help and Qt&apos;s own options.</source>
        <translation>Diese Hilfe und die Optionen von Qt anzeigen.</translation>
    </message>
    <message>
        <source>VALUE</source>
        <translation>WERT</translation>
    </message>
    <message>
        <source>Qt&apos;s own options, as the Qt documentation of QGuiApplication and QApplication describes them:</source>
        <translation>Die Optionen von Qt selbst, wie sie die Qt-Dokumentation von QGuiApplication und QApplication beschreibt:</translation>
    </message>
</context>
<context>
    <name>LogWindowDialog</name>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Save output</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Hide log</source>
        <translation>Ausblenden</translation>
    </message>
    <message>
        <source>Save Log Output</source>
        <translation>Protokoll speichern</translation>
    </message>
    <message>
        <source>Text Files (*.txt);;All Files (*)</source>
        <translation>Textdateien (*.txt);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>&lt;nobr&gt;File &apos;%1&apos;&lt;br/&gt;cannot be opened for writing.&lt;br/&gt;&lt;br/&gt;The log output could &lt;b&gt;not&lt;/b&gt; be saved!&lt;/nobr&gt;</source>
        <translation>&lt;nobr&gt;Die Datei „%1“&lt;br/&gt;kann nicht zum Schreiben geöffnet werden.&lt;br/&gt;&lt;br/&gt;Das Protokoll wurde &lt;b&gt;nicht&lt;/b&gt; gespeichert!&lt;/nobr&gt;</translation>
    </message>
    <message>
        <source>&lt;nobr&gt;File &apos;%1&apos;&lt;br/&gt;could not be written: %2&lt;br/&gt;&lt;br/&gt;The log output could &lt;b&gt;not&lt;/b&gt; be saved!&lt;/nobr&gt;</source>
        <translation>&lt;nobr&gt;Die Datei „%1“&lt;br/&gt;konnte nicht geschrieben werden: %2&lt;br/&gt;&lt;br/&gt;Das Protokoll wurde &lt;b&gt;nicht&lt;/b&gt; gespeichert!&lt;/nobr&gt;</translation>
    </message>
</context>
<context>
    <name>QCommandLineParser</name>
    <message>
        <source>Usage: %1</source>
        <translation>Aufruf: %1</translation>
    </message>
    <message>
        <source>[options]</source>
        <translation>[Optionen]</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>Optionen:</translation>
    </message>
    <message>
        <source>Arguments:</source>
        <translation>Argumente:</translation>
    </message>
    <message>
        <source>Unknown option &apos;%1&apos;.</source>
        <translation>Unbekannte Option „%1“.</translation>
    </message>
    <message>
        <source>Unknown options: %1.</source>
        <translation>Unbekannte Optionen: %1.</translation>
    </message>
    <message>
        <source>Missing value after &apos;%1&apos;.</source>
        <translation>Nach „%1“ fehlt der Wert.</translation>
    </message>
    <message>
        <source>Unexpected value after &apos;%1&apos;.</source>
        <translation>Unerwarteter Wert nach „%1“.</translation>
    </message>
</context>
<context>
    <name>Startup</name>
    <message>
        <source>Velanto Firmware Upgrade Tool</source>
        <translation>Velanto-Firmware-Aktualisierung</translation>
    </message>
</context>
<context>
    <name>Wiring</name>
    <message>
        <source>Done. Disconnect USB cable.</source>
        <translation>Fertig. USB-Kabel abziehen.</translation>
    </message>
    <message>
        <source>FW differs</source>
        <translation>Firmware weicht ab</translation>
    </message>
    <message>
        <source>Upgrading firmware</source>
        <translation>Firmware-Aktualisierung</translation>
    </message>
    <message>
        <source>Uploading &amp; verifying</source>
        <translation>Auslesen und Prüfen</translation>
    </message>
</context>
<context>
    <name>cli</name>
    <message>
        <source>no shared record is set ([record] shared= in velanto-upgrade.conf)</source>
        <translation>kein gemeinsames Protokoll eingerichtet ([record] shared= in velanto-upgrade.conf)</translation>
    </message>
    <message>
        <source>%1 forwarded, %2 set aside, %3 waiting
</source>
        <translation>%1 weitergegeben, %2 zurückgestellt, %3 warten
</translation>
    </message>
    <message>
        <source>the shared record cannot be reached: %1; %2 attempts wait</source>
        <translation>das gemeinsame Protokoll ist nicht erreichbar: %1; %2 Versuche warten</translation>
    </message>
    <message>
        <source>the local record cannot be read: %1</source>
        <translation>das lokale Protokoll kann nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>--json or --csv, not both</source>
        <translation>--json oder --csv, nicht beides</translation>
    </message>
    <message>
        <source>history takes show ID, sync, status or nothing, not: %1</source>
        <translation>history nimmt show ID, sync, status oder nichts, nicht: %1</translation>
    </message>
    <message>
        <source>the service record cannot be read: %1</source>
        <translation>das Serviceprotokoll kann nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>%1 attempts wait to be forwarded to the shared record%2
</source>
        <translation>%1 Versuche warten auf die Weitergabe an das gemeinsame Protokoll%2
</translation>
    </message>
    <message>
        <source> (none is set)</source>
        <translation> (keines eingerichtet)</translation>
    </message>
    <message>
        <source>no attempt %1 in the service record</source>
        <translation>kein Versuch %1 im Serviceprotokoll</translation>
    </message>
    <message>
        <source>--%1 needs a date such as 2027-01-04, not: %2</source>
        <translation>--%1 braucht ein Datum wie 2027-01-04, nicht: %2</translation>
    </message>
    <message>
        <source>--limit needs a number above 0, not: %1</source>
        <translation>--limit braucht eine Zahl über 0, nicht: %1</translation>
    </message>
</context>
<context>
    <name>cli::AttemptRecorder</name>
    <message>
        <source>the attempt is not recorded: %1</source>
        <translation>der Versuch wird nicht protokolliert: %1</translation>
    </message>
</context>
<context>
    <name>cli::Bench</name>
    <message>
        <source>none</source>
        <translation>keines</translation>
    </message>
    <message>
        <source>Exit status %1.</source>
        <translation>Exit-Status %1.</translation>
    </message>
    <message>
        <source>verified</source>
        <translation>geprüft</translation>
    </message>
    <message>
        <source>was current, verified</source>
        <translation>war aktuell, geprüft</translation>
    </message>
    <message>
        <source>flash differs from the image</source>
        <translation>Flash weicht vom Image ab</translation>
    </message>
    <message>
        <source>write failed</source>
        <translation>Schreiben fehlgeschlagen</translation>
    </message>
    <message>
        <source>read failed</source>
        <translation>Lesen fehlgeschlagen</translation>
    </message>
    <message>
        <source>another product</source>
        <translation>anderes Produkt</translation>
    </message>
    <message>
        <source>blank OTP block</source>
        <translation>leerer OTP-Block</translation>
    </message>
    <message>
        <source>no usable product record</source>
        <translation>kein brauchbarer Produkteintrag</translation>
    </message>
    <message>
        <source>busy: another program drives it</source>
        <translation>belegt: ein anderes Programm steuert es</translation>
    </message>
    <message>
        <source>left before the write</source>
        <translation>vor dem Schreiben abgezogen</translation>
    </message>
    <message>
        <source>written, did not return: not verified</source>
        <translation>geschrieben, nicht zurückgekehrt: nicht geprüft</translation>
    </message>
    <message>
        <source>stopped before the write</source>
        <translation>vor dem Schreiben angehalten</translation>
    </message>
    <message>
        <source>another unit answers with this serial: not written</source>
        <translation>ein anderes Gerät meldet dieselbe Seriennummer: nicht geschrieben</translation>
    </message>
    <message>
        <source>unplug it</source>
        <translation>abziehen</translation>
    </message>
    <message>
        <source>unplug it; it cannot be upgraded here</source>
        <translation>abziehen; es kann hier nicht aktualisiert werden</translation>
    </message>
    <message>
        <source>put it into bootloader mode again to verify it</source>
        <translation>zum Prüfen erneut in den Bootloader-Modus bringen</translation>
    </message>
    <message>
        <source>unplug it; plug it in again to upgrade it</source>
        <translation>abziehen; zum Aktualisieren wieder anstecken</translation>
    </message>
    <message>
        <source>unplug both; plug in one at a time</source>
        <translation>beide abziehen; eines nach dem anderen anstecken</translation>
    </message>
    <message>
        <source>unplug it; plug it in again once the other program is done</source>
        <translation>abziehen; wieder anstecken, wenn das andere Programm fertig ist</translation>
    </message>
    <message>
        <source>unplug it; it is not tried again until it is plugged in again</source>
        <translation>abziehen; erst nach erneutem Anstecken wird es wieder versucht</translation>
    </message>
    <message>
        <source>units found by udev</source>
        <translation>Geräte erkannt über udev</translation>
    </message>
    <message>
        <source>units found by polling every second</source>
        <translation>Geräte erkannt durch Abfrage jede Sekunde</translation>
    </message>
    <message>
        <source>Bench %1: %2; %3; record: %4</source>
        <translation>Arbeitsplatz %1: %2; %3; Protokoll: %4</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1  %2  %3  skipped: not on the bench&apos;s ports (%4); left alone</source>
        <translation>%1  %2  %3  übersprungen: nicht an den Anschlüssen des Arbeitsplatzes (%4); unberührt</translation>
    </message>
    <message>
        <source>verified %1, failed %2, waiting %3</source>
        <translation>geprüft %1, fehlgeschlagen %2, wartend %3</translation>
    </message>
    <message>
        <source>Summary: %1 unit(s)</source>
        <translation>Zusammenfassung: %1 Gerät(e)</translation>
    </message>
    <message>
        <source>Signal %1: nothing new starts; the running writes end whole and their units are verified if they return within %2 s.</source>
        <translation>Signal %1: nichts Neues beginnt; laufende Schreibvorgänge enden vollständig, und ihre Geräte werden geprüft, wenn sie binnen %2 s zurückkehren.</translation>
    </message>
    <message>
        <source>%1 unit(s) have an outcome: the bench stops once the running units end.</source>
        <translation>%1 Gerät(e) haben ein Ergebnis: der Arbeitsplatz hält an, sobald die laufenden Geräte fertig sind.</translation>
    </message>
    <message>
        <source>No unit for %1 s: the bench stops.</source>
        <translation>Seit %1 s kein Gerät: der Arbeitsplatz hält an.</translation>
    </message>
    <message>
        <source>The bench stops after the running writes: %1</source>
        <translation>Der Arbeitsplatz hält nach den laufenden Schreibvorgängen an: %1</translation>
    </message>
    <message>
        <source>velanto-upgrade-cli: another bench runs on this machine (process %1, lock %2); one bench at a time</source>
        <translation>velanto-upgrade-cli: auf diesem Rechner läuft schon ein Arbeitsplatz (Prozess %1, Sperre %2); nur einer zur Zeit</translation>
    </message>
    <message>
        <source>velanto-upgrade-cli: the record %1 cannot be written (%2); the bench does not start without it</source>
        <translation>velanto-upgrade-cli: das Protokoll %1 kann nicht geschrieben werden (%2); ohne es startet der Arbeitsplatz nicht</translation>
    </message>
</context>
<context>
    <name>cli::CommandLine</name>
    <message>
        <source>Try &apos;velanto-upgrade-cli --help&apos;.</source>
        <translation>Mehr mit „velanto-upgrade-cli --help“.</translation>
    </message>
    <message>
        <source>no command given</source>
        <translation>kein Befehl angegeben</translation>
    </message>
    <message>
        <source>one command only, not: %1</source>
        <translation>nur ein Befehl, nicht: %1</translation>
    </message>
    <message>
        <source>unknown command: %1</source>
        <translation>unbekannter Befehl: %1</translation>
    </message>
    <message>
        <source>--wait needs a number of seconds from 0 to %1, not: %2</source>
        <translation>--wait braucht eine Sekundenzahl von 0 bis %1, nicht: %2</translation>
    </message>
    <message>
        <source>--force belongs to upgrade</source>
        <translation>--force gehört zu upgrade</translation>
    </message>
    <message>
        <source>list shows every unit and takes no --serial</source>
        <translation>list zeigt jedes Gerät und nimmt kein --serial</translation>
    </message>
    <message>
        <source>--%1 needs a whole number from %2 to %3, not: %4</source>
        <translation>--%1 braucht eine ganze Zahl von %2 bis %3, nicht: %4</translation>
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
        <translation>Aufruf: velanto-upgrade-cli [Optionen] list|info|upgrade|verify|bench

Aktualisiert Velanto-Studioblitzgeräte im USB-DfuSe-Bootloader (0483:df11).

Befehle:
  list     jedes Gerät im Bootloader-Modus: Seriennummer, USB-Pfad, Produkt,
           Firmware-Revision und ob es die Aktualisierung braucht
  info     alles, was aus einem Gerät gelesen wurde, und wie es zum Image passt
  upgrade  die eingebettete Firmware schreiben, wenn die Revision abweicht, auf
           die Rückkehr des Geräts in den Bootloader-Modus warten und es Byte
           für Byte prüfen
  verify   den Flash-Speicher des Geräts auslesen und mit dem Image vergleichen
  bench    jedes angesteckte Gerät aktualisieren, nebeneinander, einmal je
           Anstecken, bis zum Anhalten (Strg+C); eine Zeile je Gerät, dann
           eine Zusammenfassung

Optionen:
  --serial S        das Gerät mit der Seriennummer S ansteuern; ohne die Option
                    muss genau ein Gerät angeschlossen sein
  --force           upgrade: auch schreiben, wenn das Gerät die eingebettete
                    Revision hat
  --wait SEKUNDEN   upgrade, bench: so lange auf die Rückkehr eines Geräts
                    warten (Vorgabe 300)
  --count N         bench: anhalten, sobald N Geräte ein Ergebnis haben
  --idle-exit S     bench: nach S Sekunden ohne Gerät anhalten
  --jobs N          bench: höchstens N Geräte zugleich ansteuern (Vorgabe: alle)
  --ports LISTE     bench: nur die Geräte an diesen USB-Pfaden ansteuern, z. B.
                    1-1.2,3-4
  --simulator       jeden dfu-util-Befehl an das Simulator-Skript senden
  --json            ein JSON-Objekt pro Zeile und Ereignis auf der
                    Standardausgabe ausgeben
  --verbose         die dfu-util-Befehle und ihre Ergebnisse auf der
                    Standardfehlerausgabe ausgeben
  -h, --help        diese Hilfe anzeigen
  -v, --version     die Version und das mitgebrachte Firmware-Image anzeigen

Exit-Status: 0 fertig (geprüft oder schon aktuell), 1 Aufruffehler, 2 kein Gerät
oder mehrere ohne --serial (oder das Gerät ist belegt), 3 das Gerät kann hier
nicht aktualisiert werden (anderes Produkt, leerer OTP-Block), 4 Prüfung ergab
Abweichungen, 5 Lesen oder Schreiben fehlgeschlagen (oder die Arbeitsdateien
passen nicht in TMPDIR, oder das Arbeits-Image oder dfu-util ist nicht das
mitgebrachte), 6 Zugriff verweigert, 7 geschrieben, aber nicht geprüft (das
Gerät kam nicht zurück), 128+N durch Signal N beendet. bench: 0, wenn jedes
Gerät geprüft oder aktuell endete, sonst der schlimmste Status seiner Geräte
(in der Folge 6, 5, 4, 7, 2, 3), 2 wenn schon ein Arbeitsplatz läuft.
</translation>
    </message>
    <message>
        <source>--%1 belongs to bench</source>
        <translation>--%1 gehört zu bench</translation>
    </message>
    <message>
        <source>bench drives every unit plugged in and takes no --%1</source>
        <translation>bench steuert jedes angesteckte Gerät und nimmt kein --%1</translation>
    </message>
    <message>
        <source>--ports needs USB paths such as 1-1.2,3-4, not: &apos;%1&apos;</source>
        <translation>--ports braucht USB-Pfade wie 1-1.2,3-4, nicht: „%1“</translation>
    </message>
    <message>
        <source>--ports needs at least one USB path, such as 1-1.2</source>
        <translation>--ports braucht mindestens einen USB-Pfad, etwa 1-1.2</translation>
    </message>
    <message>
        <source>--serial needs a unit&apos;s serial as list shows it: 1 to %1 characters, without commas or control characters</source>
        <translation>--serial braucht die Seriennummer eines Geräts, wie list sie zeigt: 1 bis %1 Zeichen, ohne Kommas und Steuerzeichen</translation>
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
        <translation>  1. Netzkabel abziehen
  2. Zwei Minuten warten
  3. „MODEL“ (links) gedrückt halten, Netzkabel einstecken
  4. Per USB verbinden
</translation>
    </message>
    <message>
        <source>unit %1</source>
        <translation>Gerät %1</translation>
    </message>
    <message>
        <source>no firmware of its own</source>
        <translation>ohne eigene Firmware</translation>
    </message>
    <message>
        <source>firmware %1</source>
        <translation>Firmware %1</translation>
    </message>
    <message>
        <source>needs the upgrade to %1</source>
        <translation>braucht die Aktualisierung auf %1</translation>
    </message>
    <message>
        <source>current</source>
        <translation>aktuell</translation>
    </message>
    <message>
        <source>cannot be upgraded here: another product</source>
        <translation>hier nicht aktualisierbar: anderes Produkt</translation>
    </message>
    <message>
        <source>cannot be upgraded here: blank OTP block</source>
        <translation>hier nicht aktualisierbar: leerer OTP-Block</translation>
    </message>
    <message>
        <source>busy: another process drives it</source>
        <translation>belegt: ein anderer Prozess steuert es</translation>
    </message>
    <message>
        <source>cannot be upgraded here: unreadable</source>
        <translation>hier nicht aktualisierbar: nicht lesbar</translation>
    </message>
    <message>
        <source>unknown product</source>
        <translation>unbekanntes Produkt</translation>
    </message>
    <message>
        <source>Unit %1 at USB path %2</source>
        <translation>Gerät %1 am USB-Pfad %2</translation>
    </message>
    <message>
        <source>OTP block:</source>
        <translation>OTP-Block:</translation>
    </message>
    <message>
        <source>  blank (never programmed)</source>
        <translation>  leer (nie programmiert)</translation>
    </message>
    <message>
        <source>  record:   %1</source>
        <translation>  Eintrag:  %1</translation>
    </message>
    <message>
        <source>valid</source>
        <translation>gültig</translation>
    </message>
    <message>
        <source>invalid</source>
        <translation>ungültig</translation>
    </message>
    <message>
        <source>  product:  %1 (type %2)</source>
        <translation>  Produkt:  %1 (Typ %2)</translation>
    </message>
    <message>
        <source>  reserved: %1</source>
        <translation>  reserviert: %1</translation>
    </message>
    <message>
        <source>  payload:  %1</source>
        <translation>  Nutzdaten: %1</translation>
    </message>
    <message>
        <source>Firmware information block:</source>
        <translation>Firmware-Informationsblock:</translation>
    </message>
    <message>
        <source>  none usable for this unit&apos;s product</source>
        <translation>  keiner, der zum Produkt dieses Geräts passt</translation>
    </message>
    <message>
        <source>  product:  type %1</source>
        <translation>  Produkt:  Typ %1</translation>
    </message>
    <message>
        <source>  name:     %1</source>
        <translation>  Name:     %1</translation>
    </message>
    <message>
        <source>  revision: %1</source>
        <translation>  Revision: %1</translation>
    </message>
    <message>
        <source>Embedded image: %1 firmware %2</source>
        <translation>Eingebettetes Image: %1, Firmware %2</translation>
    </message>
    <message>
        <source>Verdict: %1</source>
        <translation>Ergebnis: %1</translation>
    </message>
    <message>
        <source>the unit</source>
        <translation>das Gerät</translation>
    </message>
    <message>
        <source>no unit in bootloader mode is attached</source>
        <translation>kein Gerät im Bootloader-Modus angeschlossen</translation>
    </message>
    <message>
        <source>several units are attached; name one with --serial</source>
        <translation>mehrere Geräte angeschlossen; eines mit --serial wählen</translation>
    </message>
    <message>
        <source>no unit with serial %1 is attached</source>
        <translation>kein Gerät mit der Seriennummer %1 angeschlossen</translation>
    </message>
    <message>
        <source>the attached unit is not ready (its listing is incomplete or has no serial); reconnect it</source>
        <translation>das angeschlossene Gerät ist nicht bereit (seine Auflistung ist unvollständig oder ohne Seriennummer); neu anschließen</translation>
    </message>
    <message>
        <source>a unit is attached that this user may not open; the tool&apos;s udev rule is installed: unplug the unit and plug it in again, or log out and log in again</source>
        <translation>ein Gerät ist angeschlossen, das dieser Benutzer nicht öffnen darf; die udev-Regel des Programms ist installiert: das Gerät abziehen und wieder einstecken oder sich ab- und wieder anmelden</translation>
    </message>
    <message>
        <source>a unit is attached that this user may not open; install the udev rule from the source folder (sudo scripts/udev-rule.sh install) and reconnect the unit</source>
        <translation>ein Gerät ist angeschlossen, das dieser Benutzer nicht öffnen darf; die udev-Regel im Quellordner installieren (sudo scripts/udev-rule.sh install) und das Gerät neu anschließen</translation>
    </message>
    <message>
        <source>%1 is another product (%2); this image is for %3</source>
        <translation>%1 ist ein anderes Produkt (%2); dieses Image ist für %3</translation>
    </message>
    <message>
        <source>%1 has a blank OTP block and cannot be upgraded here</source>
        <translation>%1 hat einen leeren OTP-Block und kann hier nicht aktualisiert werden</translation>
    </message>
    <message>
        <source>%1 holds no usable product record and cannot be upgraded here</source>
        <translation>%1 hat keinen brauchbaren Produkteintrag und kann hier nicht aktualisiert werden</translation>
    </message>
    <message>
        <source>reading %1 failed</source>
        <translation>Lesen von %1 fehlgeschlagen</translation>
    </message>
    <message>
        <source>writing %1 failed; repeat the upgrade</source>
        <translation>Schreiben auf %1 fehlgeschlagen; Aktualisierung wiederholen</translation>
    </message>
    <message>
        <source>the attached units changed before the write; nothing was written</source>
        <translation>die angeschlossenen Geräte haben sich vor dem Schreiben geändert; nichts wurde geschrieben</translation>
    </message>
    <message>
        <source>%1 did not come back in bootloader mode within %2 s</source>
        <translation>%1 ist nicht innerhalb von %2 s im Bootloader-Modus zurückgekehrt</translation>
    </message>
    <message>
        <source>reading back the flash of %1 failed</source>
        <translation>Zurücklesen des Flash-Speichers von %1 fehlgeschlagen</translation>
    </message>
    <message>
        <source>cannot prepare the working directory: %1</source>
        <translation>Arbeitsverzeichnis kann nicht angelegt werden: %1</translation>
    </message>
    <message>
        <source>stopped by signal %1</source>
        <translation>durch Signal %1 beendet</translation>
    </message>
    <message>
        <source> (dfu-util exit code %1)</source>
        <translation> (Exit-Code von dfu-util: %1)</translation>
    </message>
    <message>
        <source>Erasing</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Writing</source>
        <translation>Schreiben</translation>
    </message>
    <message>
        <source>Reading</source>
        <translation>Lesen</translation>
    </message>
    <message>
        <source>%1, %2: %3</source>
        <translation>%1, %2: %3</translation>
    </message>
    <message>
        <source>Writing firmware %1 to %2; do not disconnect it.</source>
        <translation>Firmware %1 wird auf %2 geschrieben; nicht trennen.</translation>
    </message>
    <message>
        <source>Signal %1: the write goes on and the run stops when it has ended.</source>
        <translation>Signal %1: Das Schreiben läuft weiter, danach endet der Lauf.</translation>
    </message>
    <message>
        <source>Firmware written.</source>
        <translation>Firmware geschrieben.</translation>
    </message>
    <message>
        <source>The unit restarts. If it does not come back in bootloader mode by itself,
repeat the bootloader steps:
</source>
        <translation>Das Gerät startet neu. Kehrt es nicht von selbst in den Bootloader-Modus zurück,
die Bootloader-Schritte wiederholen:
</translation>
    </message>
    <message>
        <source>Waiting up to %1 s for %2 to return.</source>
        <translation>Bis zu %1 s wird auf die Rückkehr von %2 gewartet.</translation>
    </message>
    <message>
        <source>Unit %1 is back in bootloader mode.</source>
        <translation>Gerät %1 ist wieder im Bootloader-Modus.</translation>
    </message>
    <message>
        <source>Verifying %1 against firmware %2.</source>
        <translation>%1 wird mit Firmware %2 verglichen.</translation>
    </message>
    <message>
        <source>Verified: %1 holds exactly firmware %2.</source>
        <translation>Geprüft: %1 enthält genau Firmware %2.</translation>
    </message>
    <message>
        <source>Verification failed: the flash of %1 differs from firmware %2.</source>
        <translation>Prüfung fehlgeschlagen: Der Flash-Speicher von %1 weicht von Firmware %2 ab.</translation>
    </message>
    <message>
        <source>writing %1 failed while erasing at %2%; repeat the upgrade</source>
        <translation>Schreiben auf %1 beim Löschen bei %2% fehlgeschlagen; Aktualisierung wiederholen</translation>
    </message>
    <message>
        <source>writing %1 failed while writing at %2%; repeat the upgrade</source>
        <translation>Schreiben auf %1 bei %2% fehlgeschlagen; Aktualisierung wiederholen</translation>
    </message>
    <message>
        <source>: dfu-util made no progress for %1 s and was stopped</source>
        <translation>: dfu-util kam %1 s lang nicht voran und wurde beendet</translation>
    </message>
    <message>
        <source>Firmware written. dfu-util&apos;s exit code %1 comes from the leave request alone, which the unit did not confirm as it restarted; the verification decides.</source>
        <translation>Firmware geschrieben. Der Exit-Code %1 von dfu-util stammt nur von der Anforderung zum Verlassen des Bootloaders, die das Gerät beim Neustart nicht bestätigt hat; die Prüfung entscheidet.</translation>
    </message>
    <message>
        <source>Unit %1 reports firmware %2 but its flash differs (a write cut short leaves it so): writing it once more.</source>
        <translation>Gerät %1 meldet Firmware %2, doch sein Flash-Speicher weicht ab (so bleibt er nach einem abgebrochenen Schreiben): Es wird noch einmal geschrieben.</translation>
    </message>
    <message>
        <source>the working copy of the firmware image, %1, is missing; nothing was written to %2; run the program again</source>
        <translation>die Arbeitskopie des Firmware-Images, %1, fehlt; auf %2 wurde nichts geschrieben; das Programm erneut starten</translation>
    </message>
    <message>
        <source>the working copy of the firmware image, %1, is not the image this program carries; nothing was written to %2; run the program again</source>
        <translation>die Arbeitskopie des Firmware-Images, %1, ist nicht das Image, das dieses Programm mitbringt; auf %2 wurde nichts geschrieben; das Programm erneut starten</translation>
    </message>
    <message>
        <source>the working copy of the firmware image, %1, is missing; nothing was compared with the flash of %2; run the program again</source>
        <translation>die Arbeitskopie des Firmware-Images, %1, fehlt; mit dem Flash-Speicher von %2 wurde nichts verglichen; das Programm erneut starten</translation>
    </message>
    <message>
        <source>the working copy of the firmware image, %1, is not the image this program carries; nothing was compared with the flash of %2; run the program again</source>
        <translation>die Arbeitskopie des Firmware-Images, %1, ist nicht das Image, das dieses Programm mitbringt; mit dem Flash-Speicher von %2 wurde nichts verglichen; das Programm erneut starten</translation>
    </message>
    <message>
        <source>the working copy of dfu-util or its libusb is missing or not the one this program carries; dfu-util was not started. Run the program again</source>
        <translation>die Arbeitskopie von dfu-util oder seiner libusb fehlt oder ist nicht die, die dieses Programm mitbringt; dfu-util wurde nicht gestartet. Das Programm erneut starten</translation>
    </message>
    <message>
        <source>several units are attached (serials %1); name one with --serial</source>
        <translation>mehrere Geräte angeschlossen (Seriennummern %1); eines mit --serial wählen</translation>
    </message>
    <message>
        <source>dfu-util cannot start from the tool&apos;s temporary folder (%1); the folder may not allow programs to run. Set TMPDIR to a folder that does, e.g. TMPDIR=$HOME/.cache velanto-upgrade-cli ...</source>
        <translation>dfu-util startet nicht im temporären Ordner des Programms (%1); der Ordner lässt wohl keine Programme ausführen. TMPDIR auf einen Ordner setzen, der es erlaubt, z. B. TMPDIR=$HOME/.cache velanto-upgrade-cli ...</translation>
    </message>
    <message>
        <source>dfu-util could not list the USB devices; reconnect the unit and try again (--verbose shows dfu-util&apos;s commands)</source>
        <translation>dfu-util konnte die USB-Geräte nicht auflisten; das Gerät neu anschließen und es erneut versuchen (--verbose zeigt die Befehle von dfu-util)</translation>
    </message>
    <message>
        <source>%1 is in use by another program (another upgrade, say); wait until it has finished</source>
        <translation>%1 wird von einem anderen Programm verwendet (etwa einer anderen Aktualisierung); warten, bis es fertig ist</translation>
    </message>
    <message>
        <source>the disk of the temporary folder %1 is full (the unit is not at fault); free space there, or run again with TMPDIR set to a folder with room</source>
        <translation>der Datenträger des temporären Ordners %1 ist voll (das Gerät ist nicht schuld); dort Platz freigeben oder erneut mit TMPDIR auf einem Ordner mit Platz starten</translation>
    </message>
    <message>
        <source>the working files cannot be written in the temporary folder %1 (the unit is not at fault); run again with TMPDIR set to a folder you may write</source>
        <translation>die Arbeitsdateien können im temporären Ordner %1 nicht geschrieben werden (das Gerät ist nicht schuld); erneut mit TMPDIR auf einem beschreibbaren Ordner starten</translation>
    </message>
    <message>
        <source>the working files in the temporary folder %1 were deleted while the program ran; nothing was written; run it again</source>
        <translation>die Arbeitsdateien im temporären Ordner %1 wurden während des Laufs gelöscht; nichts wurde geschrieben; das Programm erneut starten</translation>
    </message>
    <message>
        <source>no readable firmware</source>
        <translation>keine lesbare Firmware</translation>
    </message>
    <message>
        <source>needs the upgrade to %1 (its last write was not verified)</source>
        <translation>braucht die Aktualisierung auf %1 (sein letztes Schreiben wurde nicht geprüft)</translation>
    </message>
    <message>
        <source>Unit without product information</source>
        <translation>Gerät ohne Produktinformation</translation>
    </message>
    <message>
        <source>%1 is in use by the upgrade tool&apos;s window (process %2); wait until it has finished</source>
        <translation>%1 wird vom Fenster des Aktualisierungsprogramms verwendet (Prozess %2); warten Sie, bis es fertig ist</translation>
    </message>
    <message>
        <source>%1 is in use by another velanto-upgrade-cli (process %2); wait until it has finished</source>
        <translation>%1 wird von einem anderen velanto-upgrade-cli verwendet (Prozess %2); warten Sie, bis es fertig ist</translation>
    </message>
    <message>
        <source>%1 is in use by a velanto-upgrade-cli bench (process %2); wait until it has finished</source>
        <translation>%1 wird von einem velanto-upgrade-cli bench verwendet (Prozess %2); warten Sie, bis er fertig ist</translation>
    </message>
    <message>
        <source>%1 is in use by another program (process %2); wait until it has finished</source>
        <translation>%1 wird von einem anderen Programm verwendet (Prozess %2); warten Sie, bis es fertig ist</translation>
    </message>
    <message>
        <source>The firmware was written to %1 but not verified. Verify it with:</source>
        <translation>Die Firmware wurde auf %1 geschrieben, aber nicht geprüft. Prüfen Sie sie mit:</translation>
    </message>
    <message>
        <source>Repeat the bootloader steps:</source>
        <translation>Wiederholen Sie die Bootloader-Schritte:</translation>
    </message>
    <message>
        <source>then run the upgrade again:</source>
        <translation>und starten Sie dann die Aktualisierung erneut:</translation>
    </message>
    <message>
        <source>%1 was lost during the write, at %2%; its firmware is not complete</source>
        <translation>%1 ging während des Schreibens bei %2 % verloren; seine Firmware ist unvollständig</translation>
    </message>
</context>
</TS>
