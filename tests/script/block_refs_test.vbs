' A scripting client lists the named blocks of a drawing and switches them by name and position.
Option Explicit

Dim failures : failures = 0
Sub Check(ok, what)
  If Not ok Then
    WScript.Echo "FAILED: " & what
    failures = failures + 1
  End If
End Sub

Function NewBlock(name, shown)
  Dim b
  Set b = CreateObject("Morvelane.KqVectorBlock")
  b.PutAttribute "BlockName", name, 2
  b.PutAttribute "BlockDefState", shown, 2
  Set NewBlock = b
End Function

Dim refs, chair1, chair2, lamp, name, names, n, source, info, def, cur, obj
Set refs = CreateObject("Morvelane.KqBlockRefs")
Set chair1 = NewBlock("Chair", True)
Set chair2 = NewBlock("Chair", True)
Set lamp = NewBlock("Lamp", False)
refs.AddBlock chair1
refs.AddBlock lamp
refs.AddBlock chair2
Check refs.BlockCount = 3, "three references"
Check lamp.GetAttribute("Visible") = False, "the lamp is hidden by its default"

names = ""
For Each name In refs
  names = names & name & ";"
Next
Check names = "Chair;Lamp;", "names listed once each, in order: " & names

refs.GetBlock 1, name, source, info, def, cur, obj
Check name = "Lamp", "the second reference is the lamp"
Check def = False And cur = False, "its states"
Check obj Is lamp, "its block"

refs.GetBlock2 "Chair", n
Check n = 2, "two chairs"

refs.SetState "Chair", False
Check chair1.GetAttribute("Visible") = False And chair2.GetAttribute("Visible") = False, "chairs hidden by name"
refs.SetState 1, True
Check refs.GetState("Lamp") = True, "lamp shown by position"
refs.RestoreState -1
Check chair1.GetAttribute("Visible") = True And lamp.GetAttribute("Visible") = False, "defaults restored"

If failures > 0 Then WScript.Quit 1
WScript.Echo "1 passed, 0 failed"
