' Late-bound use of KqLayers and KqPenTable, as a scripting client sees them: the outs come back
' through by-reference variables, For Each walks the numbers, and failures raise errors.
Option Explicit

Dim failures : failures = 0
Sub Check(ok, what)
  If Not ok Then
    WScript.Echo "FAILED: " & what
    failures = failures + 1
  End If
End Sub

Sub ExerciseLayers(progId)
  Dim layers, name, color, def, cur, n, seen
  Set layers = CreateObject(progId)
  Check layers.GetAttribute("ObjectType") = "KqLayers", progId & ": ObjectType"
  Check layers.GetAttribute("ObjectID") = 3004, progId & ": ObjectID"
  Check layers.LayerCount = 0, progId & ": a new table is empty"

  layers.AddLayer 3, "Walls", 255, True
  layers.AddLayer 1, "Doors", 65280, False
  Check layers.LayerCount = 2, progId & ": two layers"
  layers.GetLayer 3, name, color, def, cur
  Check name = "Walls" And color = 255 And def = True And cur = True, progId & ": layer 3"
  Check layers.GetState(1) = False, progId & ": layer 1 starts hidden"

  seen = ""
  For Each n In layers
    seen = seen & n & " "
  Next
  Check seen = "1 3 ", progId & ": For Each gives the numbers ascending"

  layers.SetState -1, False
  Check layers.GetState(3) = False, progId & ": SetState(-1) hides every layer"
  layers.RestoreState -1
  Check layers.GetState(3) = True And layers.GetState(1) = False, progId & ": RestoreState(-1)"

  On Error Resume Next
  layers.AddLayer 3, "again", 0, False
  Check Err.Number <> 0, progId & ": a second layer 3 fails"
  Err.Clear
  layers.SetState 7, True
  Check Err.Number <> 0, progId & ": SetState of a missing layer fails"
  Err.Clear
  On Error GoTo 0
End Sub

Sub ExercisePens(progId)
  Dim pens, style, width, color, n, seen
  Set pens = CreateObject(progId)
  Check pens.GetAttribute("ObjectType") = "KqPenTable", progId & ": ObjectType"
  Check pens.GetAttribute("ObjectID") = 3006, progId & ": ObjectID"

  pens.AddPen 1, 0, 0.35, 0
  pens.AddPen 4, 2, 1.5, 255
  pens.SetPen 1, 2, 0.5, 255
  pens.GetCurrentPen 1, style, width, color
  Check style = 2 And width = 0.5 And color = 255, progId & ": current pen 1"
  pens.GetDefaultPen 1, style, width, color
  Check style = 0 And width = 0.35 And color = 0, progId & ": default pen 1"
  pens.RestorePen 1
  pens.GetCurrentPen 1, style, width, color
  Check style = 0 And width = 0.35 And color = 0, progId & ": RestorePen(1)"
  Check pens.PenCount = 2, progId & ": two pens"

  seen = ""
  For Each n In pens
    seen = seen & n & " "
  Next
  Check seen = "1 4 ", progId & ": For Each gives the pen numbers"

  On Error Resume Next
  pens.GetCurrentPen 9, style, width, color
  Check Err.Number <> 0, progId & ": a missing pen fails"
  Err.Clear
  On Error GoTo 0
  Check style = -1 And width = -1 And color = -1, progId & ": a missing pen gives -1 everywhere"

  pens.PutAttribute "Measurement", False
  Check pens.Attributes.GetAttribute("Measurement") = False, progId & ": the same bag through Attributes"
End Sub

ExerciseLayers "Morvelane.KqLayers"
ExerciseLayers "Morvelane.KqLayers.1"
ExercisePens "Morvelane.KqPenTable"
ExercisePens "Morvelane.KqPenTable.1"

If failures > 0 Then WScript.Quit 1
WScript.Echo "layers script: all checks passed"
