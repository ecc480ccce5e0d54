import { useRef, useState } from 'react';
import { isNoAnswer } from '../../foundation/api/outcome';
import { problemOf, type Problem } from '../../foundation/api/problem';

/**
 * One write per form life. The request is built on the first submit and kept: when its outcome
 * is unknown (no answer, an unreadable one, a server failure) the form locks and the next
 * submit sends exactly that request again, with its client request id.
 */
export function useHeldWrite<Req, Ans>(send: (request: Req) => Promise<Ans>) {
  const held = useRef<Req | null>(null);
  const running = useRef(false);
  const [pending, setPending] = useState(false);
  const [unknown, setUnknown] = useState(false);
  const [problem, setProblem] = useState<Problem | null>(null);

  const submit = async (build: () => Req, onDone: (answer: Ans) => void, onProblem?: (p: Problem) => boolean) => {
    if (running.current) return;
    running.current = true;
    const request = held.current ?? build();
    setPending(true);
    setProblem(null);
    try {
      const answer = await send(request);
      onDone(answer);
    } catch (e) {
      const p = problemOf(e);
      if (isNoAnswer(p)) {
        held.current = request;
        setUnknown(true);
      }
      if (!onProblem?.(p)) setProblem(p);
    } finally {
      running.current = false;
      setPending(false);
    }
  };
  return { submit, pending, unknown, problem, setProblem };
}
