' Late-bound use of KqPalette, as a scripting client sees it: colours come back through
' by-reference variables, the size as the method's value.
Option Explicit

Dim failures : failures = 0
Sub Check(ok, what)
  If Not ok Then
    WScript.Echo "FAILED: " & what
    failures = failures + 1
  End If
End Sub

Sub Exercise(progId)
  Dim palette, r, g, b
  Set palette = CreateObject(progId)

  Check palette.GetAttribute("ObjectType") = "KqPalette", progId & ": ObjectType"
  Check palette.GetAttribute("ObjectID") = 3005, progId & ": ObjectID"
  Check palette.GetSize() = 0, progId & ": a new palette is empty"

  palette.SetColor 10, 255, 0, 0
  palette.SetColor 3, 1, 2, 3
  Check palette.GetSize() = 11, progId & ": size is one above the highest index"
  palette.GetColor 10, r, g, b
  Check r = 255 And g = 0 And b = 0, progId & ": entry 10"
  palette.SetColor 0, 256, -1, 300
  palette.GetColor 0, r, g, b
  Check r = 0 And g = 255 And b = 44, progId & ": the low 8 bits of each component"
  r = "untouched"
  palette.GetColor 3, , g
  Check r = "untouched" And g = 2, progId & ": an omitted out is left alone"

  On Error Resume Next
  palette.SetColor 256, 1, 1, 1
  Check Err.Number <> 0, progId & ": index 256 fails"
  Err.Clear
  palette.GetColor -1, r, g, b
  Check Err.Number <> 0, progId & ": index -1 fails"
  Err.Clear
  On Error GoTo 0
  Check palette.GetSize() = 11, progId & ": failures leave the size"

  palette.PutAttribute "Name", "grey"
  Check palette.Attributes.GetAttribute("Name") = "grey", progId & ": the same bag through Attributes"
End Sub

Exercise "Morvelane.KqPalette"
Exercise "Morvelane.KqPalette.1"

If failures > 0 Then WScript.Quit 1
WScript.Echo "palette script: all checks passed"
