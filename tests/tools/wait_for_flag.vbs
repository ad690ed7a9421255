' A program of the prefix that waits: it writes its ready file, then waits until the flag file
' appears and quits with 0, or quits with 1 after a minute.
' Wine: WScript.Sleep ends the script (with exit code 0), so the wait polls the clock.
Option Explicit
Dim fso, ready, flag, started
Set fso = CreateObject("Scripting.FileSystemObject")
ready = WScript.Arguments(0)
flag = WScript.Arguments(1)
fso.CreateTextFile(ready, True).Close
started = Timer
Do While Not fso.FileExists(flag)
    If Abs(Timer - started) >= 60 Then WScript.Quit 1
Loop
WScript.Echo "waited"
WScript.Quit 0
