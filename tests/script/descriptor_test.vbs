' Late-bound use of KqDescriptor, as a scripting client sees it: arrays in and out, results
' written back into the caller's variables.
Option Explicit

Const E_FAIL = &H80004005
Const E_INVALIDARG = &H80070057
Const NORMAL = 0
Const INVERSE = 1
Const POST = 0
Const PRE = 1

Dim failures, passes : failures = 0 : passes = 0
Sub Check(ok, what)
  If ok Then
    passes = passes + 1
  Else
    WScript.Echo "FAILED: " & what
    failures = failures + 1
  End If
End Sub

Function Joined(a)
  Dim i, s : s = ""
  For i = LBound(a) To UBound(a)
    If i > LBound(a) Then s = s & ","
    s = s & a(i)
  Next
  Joined = s
End Function

' Script hosts report E_INVALIDARG as error 5 ("Invalid procedure call or argument").
Function IsInvalidArg(number)
  IsInvalidArg = (number = 5 Or number = E_INVALIDARG)
End Function

Dim d, pts

Set d = CreateObject("Morvelane.KqDescriptor")
Check d.GetAttribute("ObjectType") = "KqDescriptor", "ObjectType"
Check d.GetAttribute("ObjectID") = 3002, "ObjectID"
Check d.IsIdentity(), "fresh descriptor is the identity"
Check Not d.IsRotated(), "fresh descriptor is not rotated"

Dim m : m = d.GetMatrix(NORMAL)
Check VarType(m) = vbArray + vbVariant, "GetMatrix answers an array of variants"
Check UBound(m) = 15 And LBound(m) = 0, "16 elements from 0"
Check Joined(m) = "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1", "identity matrix, got " & Joined(m)
Check VarType(m(0)) = vbDouble, "elements are doubles"

' The identity still truncates the input to longs.
pts = Array(10.7, 20.2)
d.TransformPoints2D NORMAL, pts
Check Joined(pts) = "10,20", "TransformPoints2D truncates under the identity, got " & Joined(pts)
Check VarType(pts(0)) = vbLong, "2D points come back as longs"

d.Scale PRE, 2, 3, 1
Check Not d.IsIdentity(), "scaled"
pts = Array(10, 10, -3, 5)
d.TransformPoints2D NORMAL, pts
Check Joined(pts) = "20,30,-6,15", "2D points written back into the variable, got " & Joined(pts)
d.TransformPoints2D INVERSE, pts
Check Joined(pts) = "10,10,-3,5", "inverse, got " & Joined(pts)

pts = Array(1, 2, 3)
d.TransformPoints3D NORMAL, pts
Check Joined(pts) = "2,6,3", "3D points, got " & Joined(pts)
Check VarType(pts(0)) = vbDouble, "3D points come back as doubles"

Dim s : s = d.GetScaling()
Check Joined(s) = "2,3,1", "GetScaling, got " & Joined(s)
s = d.GetTranslation()
Check Joined(s) = "0,0,0", "GetTranslation"

Dim r : r = Array(0, 0, 10, 10)
d.TransformRect NORMAL, r
Check Joined(r) = "0,0,20,30", "TransformRect, got " & Joined(r)
Dim c : c = Array(-1, 1, -1, 1, -1, 1)
d.TransformCube NORMAL, c
Check Joined(c) = "-2,2,-3,3,-1,1", "TransformCube, got " & Joined(c)

Check d.GetTransformedLength(NORMAL, 1, 0, 0) = 2, "GetTransformedLength"

' Scale and ScaleVB change the matrix alike.
Dim d2 : Set d2 = CreateObject("Morvelane.KqDescriptor")
d2.ScaleVB PRE, 2, 3, 1
Check Joined(d2.GetMatrix(NORMAL)) = Joined(d.GetMatrix(NORMAL)), "ScaleVB is Scale"

' Pre against post multiplication.
d2.LoadIdentity
d2.Scale PRE, 2, 2, 1
d2.Translate PRE, 5, 0, 0
pts = Array(1, 1)
d2.TransformPoints2D NORMAL, pts
Check Joined(pts) = "7,2", "pre-multiplied translation, got " & Joined(pts)
d2.LoadIdentity
d2.Scale POST, 2, 2, 1
d2.Translate POST, 5, 0, 0
pts = Array(1, 1)
d2.TransformPoints2D NORMAL, pts
Check Joined(pts) = "12,2", "post-multiplied translation, got " & Joined(pts)

d2.LoadIdentity
d2.Rotate PRE, 90, 0, 0, 1
Check d2.IsRotated(), "rotated"
m = d2.GetMatrix(NORMAL)
Check m(1) = 1 And m(4) = -1, "rotation about Z"

' Clip boxes come back as doubles, not truncated.
d.SetClipRect 0, Array(10.9, 0, 100, 50)
r = d.GetClipRect(0)
Check Joined(r) = "10.9,0,100,50", "GetClipRect answers doubles, got " & Joined(r)
c = d.GetClipCube(0)
Check c(4) = -1.7976931348623157E+308 And c(5) = 1.7976931348623157E+308, "a rectangle gets the full Z range"
d.SetClipCube 1, Array(0, 1, 2, 3, 4, 5)
Check Joined(d.GetClipCube(1)) = "0,1,2,3,4,5", "SetClipCube"

' Arrays of the wrong shape or kind.
On Error Resume Next
d.TransformPoints2D NORMAL, Array(1, 2, 3)
Check IsInvalidArg(Err.Number), "odd count, got " & Err.Number
Err.Clear
On Error GoTo 0
On Error Resume Next
d.TransformPoints3D NORMAL, Array(1, 2)
Check IsInvalidArg(Err.Number), "count not divisible by 3, got " & Err.Number
Err.Clear
On Error GoTo 0
On Error Resume Next
d.SetMatrix NORMAL, Array(1,0,0,0,0,1,0,0,0,0,1,0,0,0,0)
Check IsInvalidArg(Err.Number), "15 numbers, got " & Err.Number
Err.Clear
On Error GoTo 0
On Error Resume Next
d.SetMatrix NORMAL, Array(1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1,0)
Check IsInvalidArg(Err.Number), "17 numbers, got " & Err.Number
Err.Clear
On Error GoTo 0
On Error Resume Next
d.SetMatrix NORMAL, Array("1",0,0,0,0,1,0,0,0,0,1,0,0,0,0,1)
Check IsInvalidArg(Err.Number), "a string element, got " & Err.Number
Err.Clear
On Error GoTo 0
On Error Resume Next
d.SetMatrix NORMAL, 5
Check IsInvalidArg(Err.Number), "no array, got " & Err.Number
Err.Clear
On Error GoTo 0
On Error Resume Next
d.Project PRE, 0, 0, -1
Check IsInvalidArg(Err.Number), "eye below zero, got " & Err.Number
Err.Clear
On Error GoTo 0

' An empty array comes back empty.
pts = Array()
d.TransformPoints3D NORMAL, pts
Check UBound(pts) = -1, "empty array"

' The inverse of a singular matrix.
d2.SetMatrix NORMAL, Array(0,0,0,0, 0,0,0,0, 0,0,0,0, 0,0,0,0)
On Error Resume Next
m = d2.GetMatrix(INVERSE)
Check Err.Number = E_FAIL, "singular inverse, got " & Err.Number
Err.Clear
On Error GoTo 0
d2.SetMatrix INVERSE, Array(2,0,0,0, 0,2,0,0, 0,0,2,0, 0,0,0,1)
Check Joined(d2.GetMatrix(NORMAL)) = "0.5,0,0,0,0,0.5,0,0,0,0,0.5,0,0,0,0,1", "SetMatrix of the inverse"
d2.MultMatrix PRE, Array(2,0,0,0, 0,2,0,0, 0,0,2,0, 0,0,0,1)
Check d2.IsIdentity(), "MultMatrix"

' Projection with w = 0.
d2.LoadIdentity
d2.Project PRE, 0, 0, 100
Check d2.IsProjected(), "projected"
pts = Array(50, 0, 50, 50, 0, 100)
d2.TransformPoints3D NORMAL, pts
Check Joined(pts) = "100,0,100,1.79769313486232E+308,0,1.79769313486232E+308", "projection, got " & Joined(pts)

' Composition and the stacks.
Dim n : Set n = CreateObject("Morvelane.KqDescriptor")
n.PutAttribute "HDC", 42
n.Init d, -1
Check Joined(n.GetMatrix(NORMAL)) = Joined(d.GetMatrix(NORMAL)), "Init copies the matrix"
n.Push -1
n.Merge d
n.PutAttribute "Later", 1
pts = Array(1, 1)
n.TransformPoints2D NORMAL, pts
Check Joined(pts) = "4,9", "Merge composes, got " & Joined(pts)
n.Pop -1
pts = Array(1, 1)
n.TransformPoints2D NORMAL, pts
Check Joined(pts) = "2,3", "Pop restores, got " & Joined(pts)
On Error Resume Next
n.Pop 2
Check Err.Number = E_FAIL, "empty stack, got " & Err.Number
Err.Clear
On Error GoTo 0
Check n.AttributeCount = 0, "attributes restored"

If failures > 0 Then WScript.Quit 1
WScript.Echo passes & " passed, 0 failed"
