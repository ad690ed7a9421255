' Late-bound use of KqAttribute, as a scripting client sees it.
Option Explicit

Dim failures : failures = 0
Sub Check(ok, what)
  If Not ok Then
    WScript.Echo "FAILED: " & what
    failures = failures + 1
  End If
End Sub

Sub Exercise(progId)
  Dim bag, t, names, name
  Set bag = CreateObject(progId)

  Check bag.GetAttribute("ObjectType") = "KqAttribute", progId & ": ObjectType"
  Check bag.GetAttribute("ObjectID", t) = 2000, progId & ": ObjectID"
  Check t = &H80000001, progId & ": ObjectID type word"
  Check bag.AttributeCount = 0, progId & ": empty bag counts 0"

  bag.PutAttribute "Visible", True
  bag.PutAttribute "visible", 3.5
  bag.PutAttribute "Hidden", "h", 1
  Check bag.AttributeCount = 2, progId & ": hidden entry not counted"
  Check bag.GetAttribute("Hidden") = "h", progId & ": hidden entry readable"
  Check bag.GetAttribute("visible") = 3.5, progId & ": names are case-sensitive"

  names = ""
  For Each name In bag
    names = names & name & ";"
  Next
  Check names = "Visible;visible;", progId & ": enumeration in ordinal order, got " & names

  bag.RemoveAttribute "Visible"
  Check bag.AttributeCount = 1, progId & ": removed"
  bag.RemoveAllAttributes
  Check bag.AttributeCount = 0, progId & ": removed all"
  Check bag.GetAttribute("ObjectType") = "KqAttribute", progId & ": system entry stays"

  bag.ProtectAttributes = True
  On Error Resume Next
  bag.PutAttribute "Late", 1
  Check Err.Number <> 0, progId & ": protected bag refuses puts"
  Err.Clear
  bag.ProtectAttributes = False
  Check Err.Number <> 0, progId & ": protection is one-way"
  On Error GoTo 0
  Check bag.ProtectAttributes, progId & ": still protected"
End Sub

Exercise "Morvelane.KqAttribute"
Exercise "Morvelane.KqAttribute.1"

If failures > 0 Then WScript.Quit 1
WScript.Echo "2 passed, 0 failed"
