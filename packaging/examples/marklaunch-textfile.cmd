@echo off
rem Writes the state of the markers in C:\StartApp for the textfile collector of the Windows
rem exporter (its default folder: C:\Program Files\windows_exporter\textfile_inputs). Written
rem under a temporary name first and then moved over the old file, so that the collector never
rem reads half of it; the temporary name does not end in .prom, so the collector leaves it alone.
rem Run every minute by a scheduled task, made once in a command prompt run as administrator:
rem
rem   schtasks /create /tn "marklaunch textfile" /sc minute /mo 1 /ru SYSTEM ^
rem     /tr "C:\StartApp\marklaunch-textfile.cmd"
rem
setlocal
set textfiles=C:\Program Files\windows_exporter\textfile_inputs
"C:\StartApp\marklaunch-status.exe" --prometheus C:\StartApp > "%textfiles%\marklaunch.prom.tmp"
move /y "%textfiles%\marklaunch.prom.tmp" "%textfiles%\marklaunch.prom" > nul
