' Late-bound Snap and TextSearch of KqVectorBlock and KqVectorBlockD: a block with nothing in
' it answers E_FAIL through the dual interface with its out arguments passed as variables, and
' a search without a result object gives E_POINTER.
Option Explicit

Dim failures : failures = 0
Sub Check(ok, what)
  If Not ok Then
    WScript.Echo "FAILED: " & what
    failures = failures + 1
  End If
End Sub

Const E_FAIL = &H80004005
Const E_POINTER = &H80004003

Sub Exercise(objectType, name)
  Dim container, block, d, primitive, actual, x, y, params, result, number
  Set container = CreateObject("Morvelane.KqContainer")
  Set block = container.CreateChild(Empty, objectType, False, d)
  Set params = CreateObject("Morvelane.KqAttribute")
  Set result = CreateObject("Morvelane.KqAttribute")
  params.PutAttribute "Search", "road"

  primitive = -1
  On Error Resume Next
  block.Snap 10, 20, 1, 5, primitive, actual, x, y
  number = Err.Number
  On Error GoTo 0
  Check number = E_FAIL, name & ": Snap on an empty block gives E_FAIL, got " & Hex(number)
  Check primitive = -1, name & ": a failed Snap leaves its outputs"

  On Error Resume Next
  block.TextSearch params, result
  number = Err.Number
  On Error GoTo 0
  Check number = E_FAIL, name & ": TextSearch without text elements gives E_FAIL, got " & Hex(number)
  Check result.AttributeCount = 0, name & ": no hit recorded"

  On Error Resume Next
  block.TextSearch params, Nothing
  number = Err.Number
  On Error GoTo 0
  Check number = E_POINTER, name & ": TextSearch without a result object gives E_POINTER, got " & Hex(number)

  block.PutAttribute "Visible", False
  On Error Resume Next
  block.Snap 10.5, 20.5, 3, 5.5, primitive, actual, x, y
  number = Err.Number
  On Error GoTo 0
  Check number = E_FAIL, name & ": a hidden block gives E_FAIL, got " & Hex(number)
  container.RemoveAllChildren
End Sub

Exercise 1203, "KqVectorBlock"
Exercise 1206, "KqVectorBlockD"

If failures > 0 Then WScript.Quit 1
WScript.Echo "1 passed, 0 failed"
