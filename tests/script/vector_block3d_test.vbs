' Late-bound use of KqVectorBlock3D: a small block built through its dual interface, with a
' part, published by Update and asked about its parts.
Option Explicit

Dim failures : failures = 0
Sub Check(ok, what)
  If Not ok Then
    WScript.Echo "FAILED: " & what
    failures = failures + 1
  End If
End Sub

Dim container, block, d
Set container = CreateObject("Morvelane.KqContainer")
Set block = container.CreateChild("House", 1204, False, d)
Check block.GetAttribute("ObjectID") = 1204, "ObjectID"
Check block.GetAttribute("ObjectType") = "KqVectorBlock3D", "ObjectType"
Check block.GetAttribute("DirectionZ") = True, "DirectionZ"
Check block.AttributeCount = 0, "the system's entries are hidden"
Check block.IsEmpty = True, "a new block is empty"

' A red triangle, its normal computed; a repeated colour is no error.
block.AppendDrawColor1 255, 0, 0
block.AppendDrawColor1 255, 0, 0
block.AppendPrimitive 4, Array(0, 0, 0, 2, 0, 0, 0, 2, 0)
' A line given with its normals ignored, a point.
block.AppendPrimitive 1, Array(0, 0, 0, 0, 0, 5), Array(1, 0, 0, 1, 0, 0)
block.AppendPoint 1, 1, 1

' A part with a quad.
block.StartBlock "Roof", "sketch", True, False, &H808080
block.AppendBlockAttribute "Storey", "2"
block.AppendPrimitive 7, Array(0, 0, 4, 2, 0, 4, 2, 2, 4, 0, 2, 4)
block.EndBlock
Check block.NumBlocks = 1, "one part"
Check block.BlockState(0) = 1, "the part starts visible"
block.BlockState(0) = 0
Check block.BlockState(0) = 0, "the part is hidden"

block.Update
Check block.IsEmpty = False, "the block holds vertices"
Check block.GetAttribute("Surfaces") = 2, "Surfaces"
Check block.GetAttribute("Lines") = 1, "Lines"
Check block.GetAttribute("Vertices") = 10, "Vertices"
Check block.GetAttribute("EntityCount") = 10, "EntityCount"
Check block.GetAttribute("CropMaxZ") = 5, "CropMaxZ"
Check block.GetAttribute("CropMinX") = 0, "CropMinX"

' Refusals reach the script as errors and store nothing.
On Error Resume Next
block.AppendPrimitive 4, Array(0, 0, 0, 1)
Check Err.Number <> 0, "vertices not in threes are refused"
Err.Clear
block.AppendPrimitive 11, Array(0, 0, 0, 1, 0, 0, 0, 1, 0)
Check Err.Number <> 0, "a poly-polygon is refused"
Err.Clear
block.AppendPrimitive 4, Array(0, 0, 0, 1, 0, 0, 0, 1, 0), Array(0, 0, 1)
Check Err.Number <> 0, "normals of another count are refused"
Err.Clear
Dim state : state = block.BlockState(-1)
Check Err.Number <> 0, "a negative part index is refused"
Err.Clear
On Error GoTo 0
block.Update
Check block.GetAttribute("Vertices") = 10, "the refusals stored nothing"

' Picking through the container: the red triangle (0, 0), (2, 0), (0, 2) under a SnapInfo
' scaled by 10 is found at (3, 2) and nowhere near (50, 50).
Dim info, picked
Set info = CreateObject("Morvelane.KqDescriptor")
info.Scale 0, 10, 10, 10
Set picked = container.Get3DBlock(info, 3, 2, 0)
Check picked Is block, "Get3DBlock gives the block"
Set picked = Nothing
On Error Resume Next
Set picked = container.Get3DBlock(info, 50, 50, 0)
Check Err.Number <> 0, "nothing under the cursor fails"
Err.Clear
On Error GoTo 0
Check picked Is Nothing, "and gives nothing"

' The block answers the same pick itself: the red triangle is top-level, so its index is 0.
Check block.Get3DBlock(info, 3, 2) = 0, "the block's Get3DBlock gives the top-level index"
On Error Resume Next
Dim index : index = block.Get3DBlock(info, 50, 50)
Check Err.Number <> 0, "the block's Get3DBlock fails where nothing is"
Err.Clear
On Error GoTo 0

container.RemoveAllChildren
Check block.ParentCount = 0, "unlinked"

If failures > 0 Then WScript.Quit 1
WScript.Echo "1 passed, 0 failed"
